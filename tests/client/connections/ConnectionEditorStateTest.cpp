// The connection editor's logic without widgets: validation and the tab it moves to, reading the port,
// what an opening sets, and the form a test or a save sends.
#include "editor/ConnectionEditorState.h"

#include <gtest/gtest.h>

using namespace brivane::client;

void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QString kEncryptedKey = QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n"
                                             "DEK-Info: AES-128-CBC,00112233445566778899AABBCCDDEEFF\n\nabc\n"
                                             "-----END RSA PRIVATE KEY-----\n");
const QString kPlainKey =
    QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\nabc\n-----END RSA PRIVATE KEY-----\n");

ConnectionRecord record(const QString &id, AuthType authType = AuthType::PASSWORD)
{
    ConnectionRecord connection;
    connection.id = id;
    connection.name = QStringLiteral("web ") + id;
    connection.host = QStringLiteral("10.0.0.") + id;
    connection.port = 2200;
    connection.username = QStringLiteral("deploy");
    connection.authType = authType;
    return connection;
}

// A new connection that passes validation.
ConnectionEditorState validNew()
{
    ConnectionEditorState state;
    state.open(std::nullopt);
    state.fields.name = QStringLiteral(" web ");
    state.fields.host = QStringLiteral(" 10.0.0.9 ");
    state.fields.username = QStringLiteral(" root ");
    state.fields.password = QStringLiteral(" secret ");
    return state;
}

} // namespace

TEST(ConnectionEditorState, ValidationFilesErrorsPerFieldAndMovesToTheFirstGroupWithOne)
{
    struct Case
    {
        const char *what;
        std::function<void(ConnectionEditorState &)> change;
        QHash<QString, QString> errors;
        EditorTab tab;
    };
    using namespace editorfield;
    const QList<Case> cases {
        {"blank name and host",
         [](auto &s) {
             s.fields.name = "  ";
             s.fields.host = "";
         },
         {{NAME, "connectionNameRequired"}, {HOST, "hostAddressRequired"}},
         EditorTab::Basic},
        {"port above range",
         [](auto &s) { s.setPortText("70000"); },
         {{PORT, "invalidPort"}},
         EditorTab::Basic},
        {"negative port", [](auto &s) { s.setPortText("-3"); }, {{PORT, "invalidPort"}}, EditorTab::Basic},
        {"username and jump host",
         [](auto &s) {
             s.fields.username = " ";
             s.fields.jumpEnabled = true;
         },
         {{USERNAME, "usernameRequired"}, {JUMP_CONNECTION_ID, "jumpHostRequired"}},
         EditorTab::Auth},
        {"password is not trimmed", [](auto &s) { s.fields.password = " "; }, {}, EditorTab::Advanced},
        {"empty password",
         [](auto &s) { s.fields.password.clear(); },
         {{PASSWORD, "passwordRequired"}},
         EditorTab::Auth},
        {"blank key",
         [](auto &s) {
             s.fields.authType = AuthType::PRIVATE_KEY;
             s.fields.privateKey = "\n ";
         },
         {{PRIVATE_KEY, "privateKeyRequired"}},
         EditorTab::Auth},
        {"encrypted key without passphrase",
         [](auto &s) {
             s.fields.authType = AuthType::PRIVATE_KEY;
             s.fields.privateKey = kEncryptedKey;
         },
         {{PASSPHRASE, "keyPassphraseRequired"}},
         EditorTab::Auth},
        {"plain key needs no passphrase",
         [](auto &s) {
             s.fields.authType = AuthType::PRIVATE_KEY;
             s.fields.privateKey = kPlainKey;
         },
         {},
         EditorTab::Advanced},
        {"jump host alone",
         [](auto &s) { s.fields.jumpEnabled = true; },
         {{JUMP_CONNECTION_ID, "jumpHostRequired"}},
         EditorTab::Advanced},
        {"name and jump host",
         [](auto &s) {
             s.fields.name.clear();
             s.fields.jumpEnabled = true;
         },
         {{NAME, "connectionNameRequired"}, {JUMP_CONNECTION_ID, "jumpHostRequired"}},
         EditorTab::Basic},
    };
    for (const Case &c : cases) {
        ConnectionEditorState state = validNew();
        state.activeTab = EditorTab::Advanced;
        c.change(state);
        EXPECT_EQ(state.validate(), c.errors.isEmpty()) << c.what;
        EXPECT_EQ(state.errors(), c.errors) << c.what;
        EXPECT_EQ(state.activeTab, c.tab) << c.what << ": the tab stays put without errors";
    }

    // A later validation replaces every error.
    ConnectionEditorState state = validNew();
    state.fields.name.clear();
    EXPECT_FALSE(state.validate());
    state.fields.name = QStringLiteral("web");
    EXPECT_TRUE(state.validate());
    EXPECT_TRUE(state.errors().isEmpty());
}

TEST(ConnectionEditorState, EditingAsksForACredentialOnlyWhenTheKindChangesAndNeverForItself)
{
    ConnectionEditorState state;
    state.open(record(QStringLiteral("1")));
    EXPECT_TRUE(state.validate()) << "a blank password keeps the stored one";

    state.fields.authType = AuthType::PRIVATE_KEY;
    EXPECT_FALSE(state.validate());
    EXPECT_EQ(state.error(editorfield::PRIVATE_KEY), QStringLiteral("privateKeyRequired"));
    EXPECT_EQ(state.activeTab, EditorTab::Auth);

    state.fields.authType = AuthType::PASSWORD;
    state.fields.jumpEnabled = true;
    state.fields.jumpConnectionId = QStringLiteral("1");
    EXPECT_FALSE(state.validate());
    EXPECT_EQ(state.error(editorfield::JUMP_CONNECTION_ID), QStringLiteral("jumpHostCannotSelf"));

    const QList<ConnectionRecord> all {record("1"), record("2"), record("3")};
    QStringList offered;
    for (const ConnectionRecord &choice : state.jumpHostChoices(all))
        offered << choice.id;
    EXPECT_EQ(offered, QStringList({"2", "3"}));
    state.open(std::nullopt);
    EXPECT_EQ(state.jumpHostChoices(all).size(), 3);
}

TEST(ConnectionEditorState, ThePortIsTheTextReadAsAWholeNumberAnd22ForNothingOrZero)
{
    const QList<std::pair<QString, int>> cases {
        {"2222", 2222},   {"", 22},        {"0", 22},        {"000", 22}, {"abc", 22},
        {" 8022 ", 8022}, {"443abc", 443}, {"70000", 70000}, {"-5", -5},  {"99999999999999", 1'000'000'000},
    };
    for (const auto &[text, port] : cases)
        EXPECT_EQ(ConnectionEditorState::portFromText(text), port) << text.toStdString();
}

TEST(ConnectionEditorState, OpeningSetsEveryFieldFromTheRecordItOpensFor)
{
    ConnectionRecord a = record(QStringLiteral("a"), AuthType::PRIVATE_KEY);
    a.connectTimeout = 15;
    a.keepaliveInterval = 0;
    a.startupCommand = QStringLiteral("cd /srv");
    a.compression = true;
    a.strictHostKeyCheck = false;
    a.jumpEnabled = true;
    a.jumpConnectionId = QStringLiteral("b");
    ConnectionRecord b = record(QStringLiteral("b"));
    b.connectTimeout = 90;
    b.keepaliveInterval = 120;

    ConnectionEditorState state;
    state.open(a);
    EXPECT_EQ(state.fields.authType, AuthType::PRIVATE_KEY);
    EXPECT_EQ(state.fields.port, 2200);
    EXPECT_EQ(state.fields.connectTimeout, 15);
    EXPECT_EQ(state.fields.keepaliveInterval, 0);
    EXPECT_EQ(state.fields.startupCommand, QStringLiteral("cd /srv"));
    EXPECT_TRUE(state.fields.compression);
    EXPECT_FALSE(state.fields.strictHostKeyCheck);
    EXPECT_EQ(state.fields.jumpConnectionId, QStringLiteral("b"));

    state.fields.password = QStringLiteral("typed");
    state.fields.connectTimeout = 45;
    state.fields.startupCommand = QStringLiteral("top");
    state.activeTab = EditorTab::Advanced;
    state.open(b);
    EXPECT_EQ(state.fields.connectTimeout, 90) << "never the previous host's";
    EXPECT_EQ(state.fields.keepaliveInterval, 120);
    EXPECT_EQ(state.fields.startupCommand, QString());
    EXPECT_EQ(state.fields.password, QString());
    EXPECT_EQ(state.fields.authType, AuthType::PASSWORD);
    EXPECT_FALSE(state.fields.jumpEnabled);
    EXPECT_EQ(state.activeTab, EditorTab::Basic);

    state.open(std::nullopt);
    EXPECT_EQ(state.fields.connectTimeout, 30);
    EXPECT_EQ(state.fields.keepaliveInterval, 60);
    EXPECT_EQ(state.fields.port, 22);
    EXPECT_TRUE(state.fields.rememberCredential);
    EXPECT_TRUE(state.fields.strictHostKeyCheck);
    EXPECT_FALSE(state.isEditing());
}

TEST(ConnectionEditorState, TheFormTrimsNamesKeepsSecretsAsTypedAndFallsBackOnStoredCredentials)
{
    ConnectionEditorState state = validNew();
    state.fields.startupCommand = QString();
    state.fields.rememberCredential = false;
    ConnectionForm form = state.buildForm();
    EXPECT_EQ(form.connectionId, std::nullopt);
    EXPECT_EQ(form.connectionName, QStringLiteral("web"));
    EXPECT_EQ(form.host, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(form.username, QStringLiteral("root"));
    EXPECT_EQ(form.password, QStringLiteral(" secret "));
    EXPECT_EQ(form.privateKey, std::nullopt);
    EXPECT_EQ(form.rememberCredential, false);
    EXPECT_FALSE(form.toJson().contains(QStringLiteral("startupCommand")));

    Credential storedPassword;
    storedPassword.password = QStringLiteral("stored");
    Credential storedKey;
    storedKey.authType = 2;
    storedKey.privateKey = kEncryptedKey;
    storedKey.passphrase = QStringLiteral("stored phrase");

    // Editing with blank fields: the stored credential when one is given, else empty text.
    state.open(record(QStringLiteral("1")));
    EXPECT_EQ(state.buildForm().password, QString());
    EXPECT_EQ(state.buildForm({storedPassword, {}}).password, QStringLiteral("stored"));
    EXPECT_EQ(state.buildForm({storedPassword, {}}).connectionId, QStringLiteral("1"));
    state.open(record(QStringLiteral("1"), AuthType::PRIVATE_KEY));
    form = state.buildForm({storedKey, {}});
    EXPECT_EQ(form.privateKey, kEncryptedKey);
    EXPECT_EQ(form.passphrase, QStringLiteral("stored phrase"));
    EXPECT_EQ(form.password, std::nullopt);

    // A typed encrypted key brings its typed passphrase, not the stored one; a plain key none.
    state.fields.privateKey = kEncryptedKey + QStringLiteral("\n");
    state.fields.passphrase = QStringLiteral("typed phrase");
    form = state.buildForm({storedKey, {}});
    EXPECT_EQ(form.privateKey, kEncryptedKey + QStringLiteral("\n"));
    EXPECT_EQ(form.passphrase, QStringLiteral("typed phrase"));
    state.fields.privateKey = kPlainKey;
    EXPECT_EQ(state.buildForm({storedKey, {}}).passphrase, std::nullopt);

    // The jump host's credential travels under jump names; the jump id only while the jump host is on.
    Credential jump;
    jump.authType = 2;
    jump.privateKey = QStringLiteral("jump key");
    jump.passphrase = QStringLiteral("jump phrase");
    state.fields.jumpConnectionId = QStringLiteral("2");
    form = state.buildForm({{}, jump});
    EXPECT_EQ(form.jumpPrivateKey, QStringLiteral("jump key"));
    EXPECT_EQ(form.jumpPassphrase, QStringLiteral("jump phrase"));
    EXPECT_EQ(form.jumpPassword, std::nullopt);
    EXPECT_FALSE(form.toJson().contains(QStringLiteral("jumpConnectionId")));
    state.fields.jumpEnabled = true;
    EXPECT_EQ(state.buildForm().toJson().value(QStringLiteral("jumpConnectionId")), QStringLiteral("2"));
}
