// The ssh_config import dialog as a person uses it: the preview, the choice of hosts, the passphrase step,
// progress and the summary, against a fake service and a temporary home directory.
#include "sshimport/SshConfigImportDialog.h"

#include "SshConfigImportFixture.h"
#include "support/Screenshot.h"
#include "theme/AppSettingsStore.h"
#include "theme/AppearanceController.h"
#include "theme/ThemeStore.h"
#include "views/ConnectionViewContext.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace brivane;
using namespace brivane::client;
using test::openSshKey;

namespace {

const QByteArray kConfig =
    "Host *\n  ServerAliveInterval 30\n\n"
    "Host bastion\n  HostName bastion.example.com\n  User jump\n  IdentityFile ~/.ssh/id_bastion\n\n"
    "Host app\n  HostName 10.0.0.5\n  User deploy\n  ProxyJump bastion\n\n"
    "Host db\n  HostName db.internal\n  IdentityFile ~/.ssh/id_db\n\n"
    "Host legacy\n  ProxyCommand nc -X 5 -x proxy:1080 %h %p\n\n"
    "Match host *.internal\n  User ops\n";

struct DialogTest : test::SshImportFixture
{
    ThemeStore themes {client.storage};
    AppSettingsStore settings {client.storage};
    AppearanceController appearance {*qApp, themes, settings};
    ConnectionViewContext context {*store, vault, *client.language, themes, settings};
    std::unique_ptr<SshConfigImportDialog> dialog;
    QStringList pickerCalls;

    DialogTest()
    {
        write(".ssh/config", kConfig);
        write(".ssh/id_bastion", openSshKey("none"));
        write(".ssh/id_db", openSshKey("aes256-ctr"));
    }

    void open()
    {
        load({});
        dialog = std::make_unique<SshConfigImportDialog>(context);
        dialog->setHome(home.path(), QStringLiteral("me"));
        dialog->setKeyFileReader(keys);
        dialog->setFilePicker([this](QWidget *, const QString &caption, const QString &start) {
            pickerCalls << caption << start;
            return inHome(".ssh/other.conf");
        });
        dialog->show();
        QCoreApplication::processEvents();
    }

    template<typename T = QWidget> T *find(const QString &name) const { return dialog->findChild<T *>(name); }

    QCheckBox *hostBox(const QString &alias) const
    {
        for (QCheckBox *box : find<QScrollArea>("sshImportHosts")->findChildren<QCheckBox *>())
            if (box->text() == alias)
                return box;
        return nullptr;
    }

    QStringList labelsIn(const QString &list) const
    {
        QStringList texts;
        for (QLabel *label : find<QScrollArea>(list)->findChildren<QLabel *>())
            if (label->isVisibleTo(dialog.get()))
                texts << label->text();
        return texts;
    }

    void click(const QString &button)
    {
        QPushButton *target = find<QPushButton>(button);
        ASSERT_NE(target, nullptr) << button.toStdString();
        ASSERT_TRUE(target->isEnabled()) << button.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
    }

    bool onSummary() const
    {
        return QTest::qWaitFor([this] { return dialog->report().has_value(); }, 5000);
    }

    QStringList createdNames() const
    {
        QStringList names;
        for (const QJsonObject &body : created)
            names << body.value("connectionName").toString();
        return names;
    }
};

} // namespace

TEST_F(DialogTest, PreviewListsWhatIsCreatedAndWhatIsSkippedWhy)
{
    open();
    EXPECT_EQ(find<QLineEdit>("sshImportPath")->text(), QStringLiteral("~/.ssh/config"));
    QStringList aliases;
    for (QCheckBox *box : find<QScrollArea>("sshImportHosts")->findChildren<QCheckBox *>()) {
        aliases << box->text();
        EXPECT_TRUE(box->isChecked());
        EXPECT_EQ(box->accessibleName(), QStringLiteral("Import ") + box->text());
    }
    EXPECT_EQ(aliases, (QStringList {"bastion", "app", "db"}));
    const QStringList hostLines = labelsIn("sshImportHosts");
    EXPECT_TRUE(hostLines.contains(
        QStringLiteral("deploy@10.0.0.5:22  ·  password, asked when connecting  ·  via bastion")))
        << hostLines.join('\n').toStdString();
    EXPECT_TRUE(hostLines.contains(QStringLiteral("me@db.internal:22  ·  id_db")));

    const QStringList skipped = labelsIn("sshImportSkipped");
    EXPECT_TRUE(
        skipped.contains(QStringLiteral("legacy connects through a ProxyCommand, which is not supported.")))
        << skipped.join('\n').toStdString();
    EXPECT_TRUE(skipped.contains(QStringLiteral("config:1"))) << "where the Host * line is";
    EXPECT_TRUE(skipped.contains(QStringLiteral("config:21"))) << "where the Match line is";
    EXPECT_TRUE(keys->reads.isEmpty()) << "no key file is read for the preview";

    // Every control can be found by its name.
    for (QWidget *control : dialog->findChildren<QWidget *>()) {
        if (qobject_cast<QAbstractButton *>(control) || qobject_cast<QLineEdit *>(control)) {
            EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
        }
    }

    // Another file, from the picker: the preview follows it.
    write(".ssh/other.conf", "Host solo\n  User root\n");
    click("sshImportBrowse");
    EXPECT_EQ(pickerCalls, (QStringList {"Choose an SSH config file", inHome(".ssh/config")}));
    EXPECT_EQ(find<QLineEdit>("sshImportPath")->text(), QStringLiteral("~/.ssh/other.conf"));
    EXPECT_EQ(find<QScrollArea>("sshImportHosts")->findChildren<QCheckBox *>().size(), 1);
    EXPECT_TRUE(labelsIn("sshImportSkipped").contains(QStringLiteral("Nothing is skipped.")));

    // A path typed that cannot be read says so, and there is nothing to import.
    auto *path = find<QLineEdit>("sshImportPath");
    path->setText(QStringLiteral("~/.ssh/missing"));
    Q_EMIT path->editingFinished();
    EXPECT_TRUE(find<QLabel>("sshImportError")->isVisibleTo(dialog.get()));
    EXPECT_FALSE(find<QPushButton>("sshImportStart")->isEnabled());
}

TEST_F(DialogTest, CancelCreatesNothingAndReadsNoKey)
{
    open();
    click("sshImportCancel");
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(keys->reads.isEmpty());
    EXPECT_TRUE(created.isEmpty());

    // Cancelled at the passphrase step: the keys were read on confirming, but nothing is created.
    open();
    click("sshImportStart");
    EXPECT_EQ(keys->reads, (QStringList {"id_bastion", "id_db"}));
    ASSERT_TRUE(find<QLineEdit>("sshImportPassphrase")->isVisible());
    click("sshImportPassphraseCancel");
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(created.isEmpty());
}

TEST_F(DialogTest, UncheckedHostsAreLeftOutAndPassphrasesAreAskedAfterConfirming)
{
    open();
    hostBox("bastion")->setChecked(false); // still created, as app's jump host
    QTest::mouseClick(hostBox("db"), Qt::LeftButton);
    EXPECT_FALSE(hostBox("db")->isChecked());
    click("sshImportStart");
    ASSERT_TRUE(onSummary());
    EXPECT_EQ(createdNames(), (QStringList {"bastion", "app"}));
    EXPECT_EQ(keys->reads, QStringList {"id_bastion"}) << "the key of a host left out is not read";
    EXPECT_EQ(find<QLabel>("sshImportSummary")->text(), QStringLiteral("2 created, 0 failed, 3 skipped"));
    click("sshImportDone");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    // With db: its key is encrypted, so a masked field asks for its passphrase before anything is created.
    created.clear();
    keys->reads.clear();
    load({});
    dialog = std::make_unique<SshConfigImportDialog>(context);
    dialog->setHome(home.path(), QStringLiteral("me"));
    dialog->setKeyFileReader(keys);
    QSignalSpy finished(dialog.get(), &SshConfigImportDialog::importFinished);
    dialog->show();
    hostBox("bastion")->setChecked(false);
    hostBox("app")->setChecked(false);
    click("sshImportStart");
    auto *passphrase = find<QLineEdit>("sshImportPassphrase");
    ASSERT_NE(passphrase, nullptr);
    EXPECT_EQ(passphrase->echoMode(), QLineEdit::Password);
    EXPECT_EQ(passphrase->accessibleName(), QStringLiteral("Passphrase for ~/.ssh/id_db"));
    EXPECT_TRUE(created.isEmpty());
    QTest::keyClicks(passphrase, QStringLiteral("db secret"));
    QTest::qWait(20); // the new fields are laid out on the next turn of the event loop
    test::saveScreenshot(dialog.get(), QStringLiteral("ssh-import-passphrase"));
    click("sshImportContinue");
    ASSERT_TRUE(onSummary());
    EXPECT_EQ(createdNames(), QStringList {"db"});
    EXPECT_TRUE(passphrase->text().isEmpty()) << "the field does not keep the passphrase";
    const std::optional<Credential> credential =
        keychainCredential(*dialog->report()->outcomes.first().connectionId);
    ASSERT_TRUE(credential);
    EXPECT_EQ(credential->passphrase, QStringLiteral("db secret"));
    EXPECT_FALSE(QJsonDocument(created.first()).toJson().contains("db secret"));
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().first().toInt(), 1);
}

TEST_F(DialogTest, ScreenshotsOfThePreviewAndTheSummary)
{
    refusedHosts = {QStringLiteral("db.internal")};
    for (const QString &theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
        SCOPED_TRACE(theme.toStdString());
        load({test::existingConnection("9", "app", "10.0.0.5", 22, "deploy")});
        ASSERT_TRUE(themes.setTheme(theme));
        dialog = std::make_unique<SshConfigImportDialog>(context);
        dialog->setHome(home.path(), QStringLiteral("me"));
        dialog->setKeyFileReader(keys);
        dialog->show();
        QTest::qWait(20);
        test::saveScreenshot(dialog.get(), QStringLiteral("ssh-import-preview-") + theme);
        click("sshImportStart");
        click("sshImportContinue"); // no passphrase: db's key is left out
        ASSERT_TRUE(onSummary());
        QTest::qWait(20);
        test::saveScreenshot(dialog.get(), QStringLiteral("ssh-import-summary-") + theme);
        const QStringList outcomes = labelsIn("sshImportOutcomes");
        EXPECT_TRUE(outcomes.contains(QStringLiteral(
            "app already exists with the same host, port and user, so it was not created again.")))
            << outcomes.join('\n').toStdString();
        EXPECT_TRUE(outcomes.contains(QStringLiteral("db could not be created: host refused")));
    }
    client.language->setLanguage(QStringLiteral("zh-CN"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("从 SSH 配置导入"));
    EXPECT_EQ(find<QPushButton>("sshImportDone")->text(), QStringLiteral("完成"));
    client.language->setLanguage(QStringLiteral("en-US"));
}
