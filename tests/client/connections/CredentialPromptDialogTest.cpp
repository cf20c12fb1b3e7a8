// The credential prompt as the user meets it: a modal dialog with a password field or a key field.
#include "i18n/LanguageStore.h"
#include "storage/MemoryKeyValueStorage.h"
#include "store/CredentialPrompt.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace brivane::client;

namespace {

QDialog *openPrompt()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && dialog->objectName() == CredentialPromptDialog::OBJECT_NAME)
            return dialog;
    }
    return nullptr;
}

struct PromptFixture : ::testing::Test
{
    MemoryKeyValueStorage storage;
    LanguageStore language{storage, true};
    CredentialPromptDialog prompt{language};
};

} // namespace

TEST_F(PromptFixture, PasswordIsTypedIntoAHiddenFieldAndReturnedAsTyped)
{
    // The task is kept and not awaited yet. The test drives the dialog first, and QCoro::waitFor
    // later runs the event loop until the task ends.
    QCoro::Task<std::optional<QString>> asking = prompt.ask(QStringLiteral("web → bastion"), AuthType::PASSWORD,
                                                            CredentialKeeping::KEYCHAIN);
    // No event loop runs between ask and this lookup, so the prompt must already be visible by the
    // time ask hands back its task.
    QDialog *dialog = openPrompt();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->findChild<QLabel *>()->text(),
              QStringLiteral("Enter the SSH password for web → bastion. The credential is saved only to the local "
                             "vault, not the server database."));
    // A password prompt has only a single-line field and no multi-line editor.
    EXPECT_EQ(dialog->findChild<QPlainTextEdit *>(), nullptr);
    auto *field = dialog->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);

    // The blanks before and after are typed on purpose. The result must be " pw " unchanged, so
    // the password must come back untrimmed.
    QTest::keyClicks(field, QStringLiteral(" pw "));
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(QCoro::waitFor(asking), QStringLiteral(" pw "));
    // Once OK has been clicked, no visible prompt is left among the top-level widgets.
    EXPECT_EQ(openPrompt(), nullptr);
}

TEST_F(PromptFixture, PrivateKeyIsPastedIntoAMultiLineFieldAndCancelGivesNothing)
{
    QCoro::Task<std::optional<QString>> asking = prompt.ask(QStringLiteral("db"), AuthType::PRIVATE_KEY, CredentialKeeping::KEYCHAIN);
    QDialog *dialog = openPrompt();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->findChild<QLabel *>()->text().startsWith(QStringLiteral("Paste the SSH private key for db.")));
    EXPECT_EQ(dialog->findChild<QLineEdit *>(), nullptr);
    auto *field = dialog->findChild<QPlainTextEdit *>();
    ASSERT_NE(field, nullptr);
    // The field gets real text so that Cancel is seen to throw away content, not just return an
    // empty field.
    field->setPlainText(QStringLiteral("-----BEGIN KEY-----\nabc\n-----END KEY-----\n"));
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(QCoro::waitFor(asking), std::nullopt);

    // Closing the window that owns the prompt counts as cancelling.
    auto *window = new QWidget;
    // This prompt has a parent window. Deleting that window while the prompt is open must end the
    // task with nullopt; otherwise the waitFor below would not return.
    CredentialPromptDialog owned{language, window};
    QCoro::Task<std::optional<QString>> orphaned = owned.ask(QStringLiteral("db"), AuthType::PRIVATE_KEY, CredentialKeeping::KEYCHAIN);
    ASSERT_NE(openPrompt(), nullptr);
    delete window;
    EXPECT_EQ(QCoro::waitFor(orphaned), std::nullopt);
}
