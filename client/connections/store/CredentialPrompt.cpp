/*
 * Builds and runs the modal credential prompt. promptText picks a translated question from the
 * auth type and the keeping mode. ask builds a dialog holding either a masked one-line field or a
 * fixed-font multi-line field, opens it without blocking, and suspends until a SharedOutcome
 * records how the dialog ended. The outcome is decided either by the dialog's buttons or by its
 * destruction together with its parent. The entered text is copied out, the fields are cleared,
 * and the dialog is released with deleteLater.
 */
#include "store/CredentialPrompt.h"

#include "i18n/LanguageStore.h"
#include "store/SharedOutcome.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace brivane::client {

CredentialPromptDialog::CredentialPromptDialog(LanguageStore &language, QWidget *parent)
    : m_language(language)
    , m_parent(parent)
{
}

QString CredentialPromptDialog::promptText(const LanguageStore &language, const QString &label, AuthType authType,
                                          CredentialKeeping keeping)
{
    // The key is built in two steps, so a THIS_RUN_ONLY prompt for a private key looks up
    // credentialPromptPrivateKeyNoKeychain; each of the four combinations needs its own entry in
    // the language store.
    QString key = usesPrivateKey(authType) ? QStringLiteral("credentialPromptPrivateKey")
                                           : QStringLiteral("credentialPromptPassword");
    if (keeping == CredentialKeeping::THIS_RUN_ONLY)
        key += QStringLiteral("NoKeychain");
    // The connection label fills the "label" placeholder of the translated text.
    return language.t(key, {{QStringLiteral("label"), label}});
}

QCoro::Task<std::optional<QString>> CredentialPromptDialog::ask(QString label, AuthType authType,
                                                                CredentialKeeping keeping)
{
    // A QPointer, so that after the await a dialog destroyed along with m_parent reads as null
    // instead of dangling.
    QPointer<QDialog> dialog = new QDialog(m_parent);
    dialog->setObjectName(OBJECT_NAME);
    dialog->setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(dialog);

    const QString question = promptText(m_language, label, authType, keeping);
    dialog->setAccessibleName(question);
    auto *text = new QLabel(question, dialog);
    text->setWordWrap(true);
    layout->addWidget(text);

    QLineEdit *passwordField = nullptr;
    QPlainTextEdit *keyField = nullptr;
    // Pasted keys span several lines, so they get a multi-line field; setTabChangesFocus makes Tab
    // move on to the buttons instead of inserting a tab into the key.
    if (usesPrivateKey(authType)) {
        keyField = new QPlainTextEdit(dialog);
        keyField->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        keyField->setTabChangesFocus(true);
        keyField->setMinimumSize(480, 160);
        keyField->setAccessibleName(question);
        layout->addWidget(keyField);
        keyField->setFocus();
    } else {
        passwordField = new QLineEdit(dialog);
        passwordField->setEchoMode(QLineEdit::Password);
        passwordField->setMinimumWidth(360);
        passwordField->setAccessibleName(question);
        layout->addWidget(passwordField);
        passwordField->setFocus();
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(m_language.t(QStringLiteral("confirmAction")));
    buttons->button(QDialogButtonBox::Cancel)->setText(m_language.t(QStringLiteral("cancel")));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);

    // The dialog can also go away with its parent window; that counts as cancelling.
    auto outcome = std::make_shared<SharedOutcome>();
    // Both ending paths feed finish, and only the first call counts. A dialog that is accepted and
    // later destroyed by deleteLater therefore keeps Accepted. The lambda captures a raw pointer;
    // the shared_ptr in this coroutine frame keeps the outcome alive while the coroutine waits.
    QObject::connect(dialog, &QDialog::finished, outcome.get(), &SharedOutcome::finish);
    QObject::connect(dialog, &QObject::destroyed, outcome.get(), [outcome = outcome.get()] {
        outcome->finish(QDialog::Rejected);
    });
    // open() returns at once instead of running a nested event loop as exec() would; the coroutine
    // suspends on the outcome instead.
    dialog->open();

    const int result = co_await outcome->wait();
    // If the dialog is gone, its child fields are gone too, so nothing is read from them.
    if (!dialog)
        co_return std::nullopt;
    std::optional<QString> answer;
    if (result == QDialog::Accepted)
        answer = keyField ? keyField->toPlainText() : passwordField->text();
    // The fields are cleared before deleteLater, so the secret does not stay in the widgets until
    // the deferred deletion runs.
    if (passwordField)
        passwordField->clear();
    if (keyField)
        keyField->clear();
    dialog->deleteLater();
    co_return answer;
}

} // namespace brivane::client
