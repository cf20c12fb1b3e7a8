// The connection editor dialog on real widgets, with the real connection store against a scriptable fake
// service and the real client vault over an in-memory keyring.
#include "editor/ConnectionEditorDialog.h"

#include "bridge/HostBridge.h"
#include "editor/EditorAdvancedPage.h"
#include "editor/EditorAuthPage.h"
#include "editor/EditorBasicPage.h"
#include "editor/SwitchToggle.h"
#include "store/ConnectionStore.h"
#include "support/FakeService.h"
#include "support/MemoryKeyringStore.h"
#include "support/Screenshot.h"
#include "support/client/ClientHarness.h"
#include "theme/AppSettingsStore.h"
#include "theme/AppearanceController.h"
#include "theme/StyleSheet.h"
#include "theme/ThemeStore.h"
#include "vault/ClientCredentialVault.h"
#include "vault/KeychainVault.h"
#include "vault/VaultCommands.h"
#include "views/ConnectionViewContext.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace brivane;
using namespace brivane::client;
using test::FakeService;
using test::RecordedRequest;

namespace {

const QString kCreatePath = QStringLiteral("/api/v1/ssh/create_connection");
const QString kUpdatePath = QStringLiteral("/api/v1/ssh/update_connection");
const QString kTestPath = QStringLiteral("/api/v1/ssh/test_connection");
const QString kForgetPath = QStringLiteral("/api/v1/ssh/forget_host_key");

// Header lines are all the editor reads of a key.
const QString kEncryptedKey = QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n"
                                             "DEK-Info: AES-128-CBC,00112233445566778899AABBCCDDEEFF\n\nabc\n"
                                             "-----END RSA PRIVATE KEY-----\n");
const QString kPlainKey =
    QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\n"
                   "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
                   "-----END OPENSSH PRIVATE KEY-----\n");

template<typename Predicate> bool waitUntil(Predicate done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

FakeService::Reply answer(const QJsonValue &data)
{
    const QJsonObject body {{"code", "0000"}, {"info", "ok"}, {"data", data}};
    return {200, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

FakeService::Reply refusal(const QString &info)
{
    const QJsonObject body {{"code", "E500"}, {"info", info}};
    return {200, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

QJsonObject serviceRecord(const QString &id, const QString &name, AuthType authType = AuthType::PASSWORD,
                          const QJsonObject &extra = {})
{
    QJsonObject record {{"connectionId", id}, {"connectionName", name}, {"host", "10.0.0." + id},
                        {"port", 22},         {"username", "root"},     {"authType", int(authType)},
                        {"status", 0}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

QJsonObject bodyOf(const RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

struct VaultHost
{
    std::shared_ptr<test::MemoryKeyringStore> keyring = std::make_shared<test::MemoryKeyringStore>();
    host::KeychainVault keychain {{keyring}};
    host::HostBridge bridge;

    VaultHost() { host::registerVaultCommands(bridge, keychain); }
};

struct EditorFixture : ::testing::Test
{
    FakeService service;
    QJsonArray listed;
    VaultHost host;
    ClientCredentialVault vault {&host.bridge};
    test::ClientHarness client {service.baseUrl(), service.baseUrl()};
    ThemeStore themes {client.storage};
    AppSettingsStore settings {client.storage};
    AppearanceController appearance {*qApp, themes, settings};
    ConnectionStore store {*client.api, *client.profile, client.storage, vault, *client.language};
    ConnectionViewContext context {store, vault, *client.language, themes, settings};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

    EditorFixture()
    {
        ConnectionStore::forgetLiveLinkResetForTesting();
        service.on("GET", "/api/v1/ssh/connection_list",
                   [this](const RecordedRequest &) { return answer(listed); });
        service.on("POST", kCreatePath, [this](const RecordedRequest &request) {
            QJsonObject created = bodyOf(request);
            created.insert(QStringLiteral("connectionId"), QStringLiteral("new"));
            listed.append(created);
            return answer(QJsonObject {{"connectionId", "new"}});
        });
        service.on("POST", kUpdatePath, [](const RecordedRequest &request) {
            return answer(QJsonObject {{"connectionId", bodyOf(request).value("connectionId")}});
        });
        service.on("POST", kTestPath, answer(QJsonObject {}));
        window->resize(1280, 860);
        window->show();
    }

    void load(const QJsonArray &records)
    {
        listed = records;
        QCoro::waitFor(store.fetchConnections());
        ASSERT_EQ(store.connections().size(), records.size());
    }

    void remember(const QString &id, const Credential &credential)
    {
        ASSERT_TRUE(vault.saveConnectionCredential(id, CredentialForm::from(credential, true)).ok());
    }

    ConnectionEditorDialog *openEditor(const std::optional<QString> &id = std::nullopt)
    {
        std::optional<ConnectionRecord> editing;
        if (id)
            editing = store.connection(*id);
        auto *dialog = new ConnectionEditorDialog(context, editing, window.get());
        dialog->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        return dialog;
    }

    QList<RecordedRequest> requestsTo(const QString &path) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : service.requests) {
            if (request.path == path)
                found.append(request);
        }
        return found;
    }

    QString text(const char *key, const MessageParams &params = {}) const
    {
        return client.language->t(QLatin1String(key), params);
    }

    static void showTab(ConnectionEditorDialog *dialog, EditorTab tab)
    {
        QTabBar *tabs = dialog->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(int(tab)).center());
        ASSERT_EQ(tabs->currentIndex(), int(tab));
    }

    static void typeInto(QLineEdit *input, const QString &text)
    {
        input->setFocus();
        input->selectAll();
        QTest::keyClick(input, Qt::Key_Backspace);
        QTest::keyClicks(input, text);
    }

    // Clicks and waits until the dialog's banner or the store's error says how it went.
    static void clickAndWait(ConnectionEditorDialog *dialog, QPushButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([dialog] { return !dialog->busy(); }));
    }

    static QLabel *errorUnder(QWidget *input)
    {
        return input->parentWidget()->findChild<QLabel *>(QStringLiteral("fieldError"));
    }
};

} // namespace

TEST_F(EditorFixture, ANewConnectionIsValidatedOnTheRightTabThenCreatedAndTheDialogClosesAfterADelay)
{
    ConnectionEditorDialog *dialog = openEditor();
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->width(), ConnectionEditorDialog::WIDTH);
    EXPECT_LE(dialog->height(), int(window->height() * ConnectionEditorDialog::MAX_HEIGHT_SHARE));
    EXPECT_EQ(dialog->accessibleName(), QStringLiteral("New SSH Connection"));
    EXPECT_EQ(dialog->tabBar()->accessibleTabName(1), QStringLiteral("Authentication"));
    auto *backdrop = window->findChild<QWidget *>(QStringLiteral("connectionEditorBackdrop"));
    ASSERT_NE(backdrop, nullptr);
    EXPECT_TRUE(backdrop->isVisible());
    EXPECT_EQ(backdrop->geometry(), window->rect());
    EditorBasicPage *basic = dialog->basicPage();
    EXPECT_TRUE(basic->nameInput()->hasFocus());

    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->tabBar()->currentIndex(), int(EditorTab::Basic));
    EXPECT_TRUE(errorUnder(basic->nameInput())->isVisible());
    EXPECT_EQ(errorUnder(basic->nameInput())->text(), QStringLiteral("Connection name is required"));
    EXPECT_TRUE(basic->nameInput()->property(kInvalidProperty).toBool());

    typeInto(basic->nameInput(), QStringLiteral("web"));
    typeInto(basic->hostInput(), QStringLiteral("10.0.0.9"));
    typeInto(basic->portInput(), QStringLiteral("0"));
    EXPECT_EQ(dialog->state().fields.port, 22);
    typeInto(basic->portInput(), QString());
    EXPECT_EQ(dialog->state().fields.port, 22);
    typeInto(basic->portInput(), QStringLiteral("70000"));
    showTab(dialog, EditorTab::Advanced);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->tabBar()->currentIndex(), int(EditorTab::Basic));
    EXPECT_EQ(errorUnder(basic->portInput())->text(), QStringLiteral("Invalid port"));
    EXPECT_FALSE(errorUnder(basic->nameInput())->isVisible()) << "the errors are replaced";
    typeInto(basic->portInput(), QStringLiteral("2222"));

    // Errors on the username and the jump host: the authentication tab comes first.
    showTab(dialog, EditorTab::Advanced);
    QTest::mouseClick(dialog->advancedPage()->jumpToggle(), Qt::LeftButton);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->tabBar()->currentIndex(), int(EditorTab::Auth));
    EXPECT_EQ(errorUnder(dialog->authPage()->usernameInput())->text(),
              QStringLiteral("Username is required"));
    EXPECT_EQ(dialog->state().error(editorfield::JUMP_CONNECTION_ID), QStringLiteral("jumpHostRequired"));
    EXPECT_TRUE(requestsTo(kCreatePath).isEmpty());

    showTab(dialog, EditorTab::Advanced);
    QTest::mouseClick(dialog->advancedPage()->jumpToggle(), Qt::LeftButton);
    showTab(dialog, EditorTab::Auth);
    typeInto(dialog->authPage()->usernameInput(), QStringLiteral("root"));
    typeInto(dialog->authPage()->passwordInput(), QStringLiteral("s3cret "));
    clickAndWait(dialog, dialog->saveButton());

    EXPECT_TRUE(dialog->banner()->isVisible());
    EXPECT_EQ(dialog->banner()->text(), QStringLiteral("Connection created"));
    QElapsedTimer sinceSaved;
    sinceSaved.start();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(store.state().currentConnectionId, QStringLiteral("new"));
    const QJsonObject sent = bodyOf(requestsTo(kCreatePath).value(0));
    EXPECT_EQ(sent.value("port").toInt(), 2222);
    EXPECT_FALSE(sent.contains("password")) << "the password stays on this device";
    EXPECT_EQ(vault.loadConnectionCredential("new")->value_or(Credential()).password,
              QStringLiteral("s3cret "));

    ASSERT_TRUE(waitUntil([dialog] { return !dialog->isVisible(); }, 3000));
    EXPECT_GE(sinceSaved.elapsed(), 700);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(backdrop->isVisible());
}

TEST_F(EditorFixture, EditingWithABlankPasswordKeepsTheStoredOneAndAChangedKindNeedsTheNewCredential)
{
    load({serviceRecord("1", "web")});
    Credential stored;
    stored.password = QStringLiteral("old");
    remember("1", stored);

    ConnectionEditorDialog *dialog = openEditor(QStringLiteral("1"));
    EXPECT_EQ(dialog->accessibleName(), QStringLiteral("Edit SSH Connection"));
    EXPECT_EQ(dialog->basicPage()->nameInput()->text(), QStringLiteral("web"));
    showTab(dialog, EditorTab::Auth);
    EditorAuthPage *auth = dialog->authPage();
    EXPECT_EQ(auth->passwordInput()->accessibleName(),
              QStringLiteral("Password (Leave blank to keep the local credential)"));
    EXPECT_TRUE(auth->findChild<QWidget *>(QStringLiteral("savedCredentialCard"))->isVisible());

    clickAndWait(dialog, dialog->saveButton());
    EXPECT_EQ(dialog->banner()->text(), QStringLiteral("Connection saved"));
    ASSERT_EQ(requestsTo(kUpdatePath).size(), 1);
    const QJsonObject sent = bodyOf(requestsTo(kUpdatePath).first());
    EXPECT_EQ(sent.value("connectionId").toString(), QStringLiteral("1"));
    EXPECT_FALSE(sent.contains("password"));
    EXPECT_EQ(vault.loadConnectionCredential("1")->value_or(Credential()), stored);

    // A refused save shows the store's error and leaves everything as typed.
    service.on("POST", kUpdatePath, refusal(QStringLiteral("name already taken")));
    dialog->reopen(store.connection("1"));
    EXPECT_FALSE(dialog->banner()->isVisible());
    showTab(dialog, EditorTab::Auth);
    typeInto(auth->passwordInput(), QStringLiteral("new secret"));
    clickAndWait(dialog, dialog->saveButton());
    EXPECT_TRUE(dialog->storeErrorBanner()->isVisible());
    EXPECT_EQ(dialog->storeErrorBanner()->text(), QStringLiteral("name already taken"));
    EXPECT_FALSE(dialog->banner()->isVisible());
    EXPECT_EQ(auth->passwordInput()->text(), QStringLiteral("new secret"));
    QTest::qWait(ConnectionEditorDialog::CLOSE_DELAY_MS + 100);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(vault.loadConnectionCredential("1")->value_or(Credential()), stored);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(auth->passwordInput()->text(), QString()) << "closing forgets what was typed";

    dialog->reopen(store.connection("1"));
    showTab(dialog, EditorTab::Auth);
    QTest::mouseClick(auth->privateKeyKindButton(), Qt::LeftButton);
    EXPECT_TRUE(auth->privateKeyInput()->isVisible());
    EXPECT_FALSE(auth->passwordInput()->isVisible());
    showTab(dialog, EditorTab::Basic);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->tabBar()->currentIndex(), int(EditorTab::Auth));
    EXPECT_EQ(errorUnder(auth->privateKeyInput())->text(), QStringLiteral("Private key content is required"));
    EXPECT_EQ(requestsTo(kUpdatePath).size(), 2) << "nothing sent without the key";
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(EditorFixture, TestingFallsBackOnStoredCredentialsAndShowsHowItWent)
{
    load({serviceRecord("1", "web", AuthType::PASSWORD, {{"jumpEnabled", true}, {"jumpConnectionId", "3"}}),
          serviceRecord("2", "db"), serviceRecord("3", "bastion", AuthType::PRIVATE_KEY)});
    Credential webPassword;
    webPassword.password = QStringLiteral("old");
    remember("1", webPassword);
    Credential bastionKey;
    bastionKey.authType = 2;
    bastionKey.privateKey = kEncryptedKey;
    bastionKey.passphrase = QStringLiteral("bastion phrase");
    remember("3", bastionKey);
    service.on("POST", kTestPath,
               answer(QJsonObject {
                   {"hostKey", QJsonObject {{"fingerprint", "SHA256:abc"}, {"event", "TRUSTED_NEW"}}}}));

    ConnectionEditorDialog *dialog = openEditor(QStringLiteral("1"));
    QTest::mouseClick(dialog->testButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->busy());
    EXPECT_EQ(dialog->testButton()->text(), QStringLiteral("Testing..."));
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible()) << "Escape waits for the test";
    ASSERT_TRUE(waitUntil([dialog] { return !dialog->busy(); }));
    EXPECT_EQ(dialog->banner()->text(), QStringLiteral("Connection test passed. Host key: SHA256:abc"));
    EXPECT_EQ(dialog->testButton()->text(), QStringLiteral("Test connection"));

    QJsonObject sent = bodyOf(requestsTo(kTestPath).last());
    EXPECT_EQ(sent.value("password").toString(), QStringLiteral("old"));
    EXPECT_EQ(sent.value("jumpConnectionId").toString(), QStringLiteral("3"));
    EXPECT_EQ(sent.value("jumpPrivateKey").toString(), kEncryptedKey);
    EXPECT_EQ(sent.value("jumpPassphrase").toString(), QStringLiteral("bastion phrase"));
    EXPECT_EQ(sent.value("connectTimeout").toInt(), 30);

    service.on("POST", kTestPath, refusal(QStringLiteral("Authentication failed")));
    dialog->reopen(store.connection("2"));
    clickAndWait(dialog, dialog->testButton());
    EXPECT_EQ(bodyOf(requestsTo(kTestPath).last()).value("password"), QJsonValue(QString()))
        << "nothing stored: an empty password";
    EXPECT_EQ(dialog->banner()->text(), QStringLiteral("Authentication failed"));

    service.on("POST", kTestPath, refusal(QString()));
    clickAndWait(dialog, dialog->testButton());
    EXPECT_EQ(dialog->banner()->text(), QStringLiteral("Connection test failed"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(EditorFixture, TheJumpHostIsChosenFromEveryOtherConnection)
{
    load({serviceRecord("1", "web"), serviceRecord("2", "db")});
    const auto offered = [](ConnectionEditorDialog *dialog) {
        QStringList labels;
        for (int i = 0; i < dialog->advancedPage()->jumpHostBox()->count(); ++i)
            labels << dialog->advancedPage()->jumpHostBox()->itemText(i);
        return labels;
    };
    ConnectionEditorDialog *dialog = openEditor();
    showTab(dialog, EditorTab::Advanced);
    QTest::mouseClick(dialog->advancedPage()->jumpToggle(), Qt::LeftButton);
    EXPECT_TRUE(dialog->advancedPage()->jumpHostBox()->isVisible());
    EXPECT_EQ(
        offered(dialog),
        QStringList({"Select an existing SSH connection", "web (root · SSH 22)", "db (root · SSH 22)"}));
    dialog->advancedPage()->jumpHostBox()->setCurrentIndex(2);
    Q_EMIT dialog->advancedPage()->jumpHostBox()->activated(2);
    EXPECT_EQ(dialog->state().fields.jumpConnectionId, QStringLiteral("2"));

    dialog->reopen(store.connection("2"));
    EXPECT_EQ(offered(dialog), QStringList({"Select an existing SSH connection", "web (root · SSH 22)"}));
    EXPECT_FALSE(dialog->state().fields.jumpEnabled);

    load({serviceRecord("2", "db")});
    showTab(dialog, EditorTab::Advanced);
    QTest::mouseClick(dialog->advancedPage()->jumpToggle(), Qt::LeftButton);
    bool hintShown = false;
    for (QLabel *label : dialog->advancedPage()->findChildren<QLabel *>())
        hintShown |= label->isVisible() && label->text() == text("jumpHostEmptyHint");
    EXPECT_TRUE(hintShown) << "no other connection to go through";
}

TEST_F(EditorFixture, EachOpeningShowsTheTimeoutsAndStartupCommandOfItsOwnConnection)
{
    load({serviceRecord("a", "alpha", AuthType::PASSWORD,
                        {{"connectTimeout", 15}, {"keepaliveInterval", 0}, {"startupCommand", "cd /srv/a"}}),
          serviceRecord("b", "beta", AuthType::PASSWORD,
                        {{"connectTimeout", 90}, {"keepaliveInterval", 120}, {"startupCommand", "htop"}})});
    ConnectionEditorDialog *dialog = openEditor(QStringLiteral("a"));
    EditorAdvancedPage *advanced = dialog->advancedPage();
    showTab(dialog, EditorTab::Advanced);
    EXPECT_EQ(advanced->timeoutSlider()->value() * 5, 15);
    EXPECT_EQ(advanced->timeoutSlider()->accessibleDescription(), QStringLiteral("15s"));
    EXPECT_EQ(advanced->keepaliveSlider()->accessibleDescription(), QStringLiteral("Off"));
    EXPECT_EQ(advanced->startupCommandInput()->text(), QStringLiteral("cd /srv/a"));

    advanced->timeoutSlider()->setFocus();
    QTest::keyClick(advanced->timeoutSlider(), Qt::Key_Right);
    QTest::keyClick(advanced->keepaliveSlider(), Qt::Key_Right);
    typeInto(advanced->startupCommandInput(), QStringLiteral("uptime"));
    EXPECT_EQ(dialog->state().fields.connectTimeout, 20);
    EXPECT_EQ(dialog->state().fields.keepaliveInterval, 10);

    dialog->reopen(store.connection("b"));
    showTab(dialog, EditorTab::Advanced);
    EXPECT_EQ(advanced->timeoutSlider()->accessibleDescription(), QStringLiteral("90s"));
    EXPECT_EQ(advanced->keepaliveSlider()->accessibleDescription(), QStringLiteral("120s"));
    EXPECT_EQ(advanced->startupCommandInput()->text(), QStringLiteral("htop"));
    clickAndWait(dialog, dialog->saveButton());
    const QJsonObject sent = bodyOf(requestsTo(kUpdatePath).last());
    EXPECT_EQ(sent.value("connectionId").toString(), QStringLiteral("b"));
    EXPECT_EQ(sent.value("connectTimeout").toInt(), 90);
    EXPECT_EQ(sent.value("keepaliveInterval").toInt(), 120);
    EXPECT_EQ(sent.value("startupCommand").toString(), QStringLiteral("htop"));
}

TEST_F(EditorFixture, AnEncryptedKeyAsksForItsPassphraseWhichReachesTheTestAndTheVaultButNotTheService)
{
    ConnectionEditorDialog *dialog = openEditor();
    EditorBasicPage *basic = dialog->basicPage();
    typeInto(basic->nameInput(), QStringLiteral("vault"));
    typeInto(basic->hostInput(), QStringLiteral("10.0.0.7"));
    showTab(dialog, EditorTab::Auth);
    EditorAuthPage *auth = dialog->authPage();
    typeInto(auth->usernameInput(), QStringLiteral("ops"));
    QTest::mouseClick(auth->privateKeyKindButton(), Qt::LeftButton);
    auth->privateKeyInput()->setPlainText(kPlainKey);
    EXPECT_FALSE(auth->passphraseInput()->isVisible());
    auth->privateKeyInput()->setPlainText(kEncryptedKey);
    ASSERT_TRUE(auth->passphraseInput()->isVisible());
    EXPECT_EQ(auth->passphraseInput()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(auth->passphraseInput()->accessibleName(), QStringLiteral("Key passphrase"));

    QTest::mouseClick(dialog->testButton(), Qt::LeftButton);
    EXPECT_EQ(errorUnder(auth->passphraseInput())->text(), QStringLiteral("Key passphrase is required"));
    EXPECT_TRUE(requestsTo(kTestPath).isEmpty());

    typeInto(auth->passphraseInput(), QStringLiteral("open sesame"));
    clickAndWait(dialog, dialog->testButton());
    const QJsonObject tested = bodyOf(requestsTo(kTestPath).last());
    EXPECT_EQ(tested.value("authType").toInt(), 2);
    EXPECT_EQ(tested.value("privateKey").toString(), kEncryptedKey);
    EXPECT_EQ(tested.value("passphrase").toString(), QStringLiteral("open sesame"));
    EXPECT_EQ(dialog->banner()->text(), QStringLiteral("Connection test passed"));

    clickAndWait(dialog, dialog->saveButton());
    const QJsonObject created = bodyOf(requestsTo(kCreatePath).last());
    EXPECT_FALSE(created.contains("privateKey"));
    EXPECT_FALSE(created.contains("passphrase"));
    EXPECT_FALSE(requestsTo(kCreatePath).last().body.contains("open sesame"));
    const Credential kept = vault.loadConnectionCredential("new")->value_or(Credential());
    EXPECT_EQ(kept.privateKey, kEncryptedKey);
    EXPECT_EQ(kept.passphrase, QStringLiteral("open sesame"));
}

TEST_F(EditorFixture, ForgettingTheHostKeyAsksFirstAndThenClearsThePinnedFingerprint)
{
    load({serviceRecord("1", "web", AuthType::PASSWORD, {{"hostKeyFingerprint", "SHA256:pinned"}})});
    service.on("POST", kForgetPath, answer(QJsonObject {}));
    ConnectionEditorDialog *dialog = openEditor(QStringLiteral("1"));
    showTab(dialog, EditorTab::Advanced);
    EditorAdvancedPage *advanced = dialog->advancedPage();
    EXPECT_EQ(advanced->hostKeyLabel()->text(), QStringLiteral("SHA256:pinned"));
    EXPECT_TRUE(advanced->hostKeyLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);

    const auto confirmation = [dialog] {
        return dialog->findChild<QMessageBox *>(QStringLiteral("forgetHostKeyConfirm"));
    };
    QTest::mouseClick(advanced->forgetHostKeyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return confirmation() && confirmation()->isVisible(); }));
    EXPECT_EQ(confirmation()->text(),
              QStringLiteral("Forget the host key of 10.0.0.1:22? Every connection to this "
                             "address will trust the key it meets on its next connect."));
    confirmation()->defaultButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !confirmation(); }));
    EXPECT_TRUE(requestsTo(kForgetPath).isEmpty()) << "cancelled";

    QTest::mouseClick(advanced->forgetHostKeyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return confirmation() && confirmation()->isVisible(); }));
    confirmation()->findChild<QPushButton *>(QStringLiteral("confirmForgetHostKey"))->click();
    ASSERT_TRUE(waitUntil([&] { return !requestsTo(kForgetPath).isEmpty(); }));
    EXPECT_EQ(QUrlQuery(requestsTo(kForgetPath).first().query).queryItemValue("connectionId"),
              QStringLiteral("1"));
    ASSERT_TRUE(
        waitUntil([&] { return advanced->hostKeyLabel()->text() != QStringLiteral("SHA256:pinned"); }));
    EXPECT_EQ(advanced->hostKeyLabel()->text(),
              QStringLiteral("No host key pinned yet; the first strict connect trusts the key it meets."));

    service.on("POST", kForgetPath, refusal(QString()));
    QTest::mouseClick(advanced->forgetHostKeyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return confirmation() && confirmation()->isVisible(); }));
    confirmation()->findChild<QPushButton *>(QStringLiteral("confirmForgetHostKey"))->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->storeErrorBanner()->isVisible(); }));
    EXPECT_EQ(dialog->storeErrorBanner()->text(), QStringLiteral("Could not forget the host key"));

    dialog->reopen(std::nullopt);
    showTab(dialog, EditorTab::Advanced);
    EXPECT_FALSE(advanced->forgetHostKeyButton()->isVisible()) << "a new connection has no host key yet";
}

TEST_F(EditorFixture, EveryControlIsNamedAndTheLookFollowsThemeAndLanguage)
{
    load({serviceRecord("1", "web-prod", AuthType::PRIVATE_KEY,
                        {{"jumpEnabled", true},
                         {"jumpConnectionId", "2"},
                         {"startupCommand", "cd /srv/app"},
                         {"hostKeyFingerprint", "SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8"}}),
          serviceRecord("2", "bastion")});
    ConnectionEditorDialog *dialog = openEditor(QStringLiteral("1"));

    QStringList unnamed;
    for (QWidget *control : dialog->findChildren<QWidget *>()) {
        const bool operable = qobject_cast<QAbstractButton *>(control) ||
            qobject_cast<QLineEdit *>(control) || qobject_cast<QPlainTextEdit *>(control) ||
            qobject_cast<QComboBox *>(control) || qobject_cast<QSlider *>(control) ||
            qobject_cast<QTabBar *>(control);
        if (operable && !control->parentWidget()->inherits("QComboBox") &&
            control->accessibleName().isEmpty())
            unnamed << control->metaObject()->className() + QStringLiteral(" ") + control->objectName();
    }
    EXPECT_EQ(unnamed, QStringList());
    EXPECT_EQ(dialog->closeButton()->accessibleName(), QStringLiteral("Close"));
    EXPECT_EQ(dialog->advancedPage()->jumpToggle()->accessibleName(),
              QStringLiteral("Connect through jump host"));

    QLabel *fingerprint = dialog->advancedPage()->hostKeyLabel();
    for (const QString &theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
        ASSERT_TRUE(themes.setTheme(theme));
        EXPECT_TRUE(fingerprint->styleSheet().contains(themes.colors().text.color.name())) << "restyled live";
        for (EditorTab tab : {EditorTab::Basic, EditorTab::Auth, EditorTab::Advanced}) {
            showTab(dialog, tab);
            test::saveScreenshot(dialog, QStringLiteral("connection-editor-%1-%2").arg(theme).arg(int(tab)));
        }
    }
    // A validation failure as it looks.
    showTab(dialog, EditorTab::Basic);
    dialog->basicPage()->nameInput()->clear();
    Q_EMIT dialog->basicPage()->nameInput()->textEdited(QString());
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    test::saveScreenshot(dialog, QStringLiteral("connection-editor-light-errors"));

    client.language->setLanguage(kLanguageZhCn);
    EXPECT_EQ(dialog->accessibleName(), text("sshModalEditTitle"));
    EXPECT_EQ(dialog->tabBar()->tabText(2), text("sshTabAdvanced"));
    EXPECT_EQ(dialog->saveButton()->text(), text("save"));
    showTab(dialog, EditorTab::Advanced);
    test::saveScreenshot(dialog, QStringLiteral("connection-editor-light-zh-2"));
}
