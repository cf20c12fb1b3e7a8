/*
 * A modal dialog that shows either a name field or a delete message and carries out its change
 * through the Operation it was given. confirm checks the name locally, marks the dialog as
 * running, and awaits the operation. After a refusal for want of rights, it asks once whether to
 * repeat with sudo. Success accepts the dialog; any other failure shows an alert and leaves the
 * dialog open for another try. While running, both buttons are disabled and Escape is swallowed,
 * so neither Cancel nor Escape can close it in mid-operation.
 */
#include "views/EntryDialog.h"

#include "browser/FileBrowserStore.h"
#include "service/FileLabels.h"
#include "service/FileService.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace brivane::client {

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

EntryDialog::EntryDialog(const WorkbenchLook &look, FilePrompts prompts, Kind kind, const QString &title,
                         const QString &text, Operation operation, QWidget *parent)
    : QDialog(parent), m_look(look), m_prompts(std::move(prompts)), m_kind(kind),
      m_operation(std::move(operation))
{
    setObjectName(kind == Kind::Delete ? QStringLiteral("deleteEntryDialog")
                                       : QStringLiteral("entryNameDialog"));
    setWindowTitle(title);
    setAccessibleName(title);
    setModal(true);
    setMinimumWidth(360);
    const ThemeColors &colors = look.colors();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);
    auto *heading = new QLabel(title, this);
    heading->setFont(look.font(1, QFont::DemiBold));
    column->addWidget(heading);
    if (kind == Kind::Delete) {
        auto *message = new QLabel(text, this);
        message->setObjectName(QStringLiteral("deleteMessage"));
        message->setWordWrap(true);
        // Plain text keeps an entry name that contains markup from being rendered as rich text.
        message->setTextFormat(Qt::PlainText);
        column->addWidget(message);
    } else {
        m_name = new QLineEdit(text, this);
        m_name->setObjectName(QStringLiteral("entryNameField"));
        m_name->setAccessibleName(look.t(key("enterName")));
        m_name->setPlaceholderText(look.t(key("enterName")));
        m_name->setMinimumHeight(32);
        column->addWidget(m_name);
        // Focus and selection are applied after a short delay, once the dialog has been shown; the
        // QPointer skips them if the field is gone by then.
        QPointer<QLineEdit> field(m_name);
        QTimer::singleShot(50, this, [field] {
            if (field) {
                field->setFocus();
                field->selectAll();
            }
        });
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(look.t(key("cancel")), this);
    m_cancel->setObjectName(QStringLiteral("entryDialogCancel"));
    m_cancel->setAccessibleName(look.t(key("cancel")));
    m_confirm =
        new QPushButton(look.t(kind == Kind::Delete ? key("confirmDelete") : key("confirmAction")), this);
    m_confirm->setObjectName(QStringLiteral("entryDialogConfirm"));
    m_confirm->setAccessibleName(m_confirm->text());
    m_confirm->setDefault(true);
    // The delete button is painted in the theme's red.
    if (kind == Kind::Delete)
        m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                                " border-radius: 6px; padding: 6px 14px; }")
                                     .arg(colors.red.color.name()));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The task confirm returns is not awaited; the coroutine carries on by itself.
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
}

void EntryDialog::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter always go to confirm, which ignores them while running, instead of
    // QDialog's own default-button handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        confirm();
        return;
    }
    // Escape is swallowed while running, so the dialog is not rejected mid-operation.
    if (event->key() == Qt::Key_Escape && m_running)
        return;
    QDialog::keyPressEvent(event);
}

void EntryDialog::setRunning(bool running)
{
    m_running = running;
    m_confirm->setEnabled(!running);
    m_cancel->setEnabled(!running);
    m_confirm->setText(running
                           ? m_look.t(key("processing"))
                           : m_look.t(m_kind == Kind::Delete ? key("confirmDelete") : key("confirmAction")));
}

QCoro::Task<> EntryDialog::confirm()
{
    if (m_running)
        co_return;
    // Delete dialogs have no field and pass an empty name.
    const QString name = m_name ? m_name->text() : QString();
    if (m_name) {
        // A name problem is shown as an alert and the field is refocused; nothing is sent.
        if (const auto problem = entryNameProblem(name)) {
            m_prompts.alert(this, m_look.t(*problem));
            m_name->setFocus();
            co_return;
        }
    }
    // self detects the dialog being deleted while the operation is awaited, for example when
    // present closes it and WA_DeleteOnClose frees it; the code checks it after each suspension
    // before touching members.
    QPointer<EntryDialog> self(this);
    setRunning(true);
    bool sudo = false;
    // The loop runs at most twice: a first try without sudo, then one retry with sudo, because the
    // retry branch requires sudo to be false.
    for (;;) {
        const ApiEnvelope envelope = co_await m_operation(name, sudo);
        if (!self)
            co_return;
        if (envelope.ok()) {
            setRunning(false);
            accept();
            co_return;
        }
        // Only the first refusal for rights offers sudo; if the user declines, the code falls
        // through to the failure alert.
        if (!sudo && isPermissionDenied(envelope) &&
            m_prompts.confirm(this, m_look.t(key("fileOperationPermissionSudo")))) {
            if (!self)
                co_return;
            sudo = true;
            continue;
        }
        if (!self)
            co_return;
        // An INVALID_NAME code from the store shows the translated not-allowed message instead of
        // the envelope's own info.
        const QString info = envelope.code == FileBrowserStore::INVALID_NAME
            ? m_look.t(key("fileNameNotAllowed"))
            : envelope.info;
        m_prompts.alert(this, m_look.t(key("fileOperationFailedWithInfo"), {{QStringLiteral("info"), info}}));
        // self is checked again after the alert before the buttons are reset.
        if (self)
            setRunning(false);
        co_return;
    }
}

} // namespace brivane::client
