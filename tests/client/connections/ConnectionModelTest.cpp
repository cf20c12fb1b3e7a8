// The connection record, its labels and form, local groups, and the export and import documents.
#include "model/ConnectionGroups.h"
#include "model/ConnectionRecord.h"
#include "model/ConnectionTransfer.h"
#include "storage/MemoryKeyValueStorage.h"

#include <QDateTime>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace brivane::client;

namespace {

// Fixed clock value, in milliseconds since the epoch, passed to fromService as the current time,
// so an absent updatedAt has a known expected value.
constexpr qint64 kNow = 1700000000000;

// Parses a JSON literal into an object; text that is invalid or not an object gives an empty
// QJsonObject, which is how the strict-check loop below builds its inputs.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Fills only name, username, host and port, with port 22 by default; every other field keeps
// ConnectionRecord's defaults, which is why the export test sees authType 1 and group "default"
// for the db record.
ConnectionRecord record(const QString &name, const QString &username, const QString &host = QStringLiteral("h"),
                        int port = 22)
{
    ConnectionRecord connection;
    connection.name = name;
    connection.username = username;
    connection.host = host;
    connection.port = port;
    return connection;
}

} // namespace

TEST(ConnectionRecordMapping, FollowsTheServiceRecordRules)
{
    // The group comes from the second argument, not from the JSON; authType 2 maps to PRIVATE_KEY,
    // status 1 to CONNECTED, and both timestamps are turned into UTC epoch milliseconds.
    const auto full = ConnectionRecord::fromService(
        object(R"({"connectionId":"c1","connectionName":"web","host":"10.0.0.5","port":2222,"username":"root",
                   "authType":2,"status":1,"encrypted":{"v":1},"compression":true,"strictHostKeyCheck":false,
                   "jumpEnabled":true,"jumpConnectionId":"j1",
                   "createdAt":"2024-05-01T10:00:00.123Z","updatedAt":"2024-05-02T00:00:00+02:00"})"),
        QStringLiteral("prod"), kNow);
    EXPECT_EQ(full.id, QStringLiteral("c1"));
    EXPECT_EQ(full.name, QStringLiteral("web"));
    EXPECT_EQ(full.port, 2222);
    EXPECT_EQ(full.authType, AuthType::PRIVATE_KEY);
    EXPECT_EQ(full.status, ConnectionStatus::CONNECTED);
    EXPECT_EQ(full.encrypted, QJsonValue(object(R"({"v":1})")));
    EXPECT_EQ(full.group, QStringLiteral("prod"));
    EXPECT_TRUE(full.compression);
    EXPECT_FALSE(full.strictHostKeyCheck);
    EXPECT_TRUE(full.jumpEnabled);
    EXPECT_EQ(full.jumpConnectionId, QStringLiteral("j1"));
    // The ".123" fraction of the Z-suffixed text survives as the last three digits of the
    // millisecond value.
    EXPECT_EQ(full.createdAt, 1714557600123);
    // The +02:00 offset is taken off before conversion, so the value is two hours earlier than the
    // wall-clock text, and it ends in 000 because the text has no fraction.
    EXPECT_EQ(full.updatedAt, 1714600800000);

    // A record with only an id, an out-of-range authType 9, status 3 and an empty jump id,
    // checking the default for every absent field.
    const auto sparse = ConnectionRecord::fromService(
        object(R"({"connectionId":"c2","authType":9,"status":3,"jumpConnectionId":""})"), QStringLiteral("default"),
        kNow);
    EXPECT_TRUE(sparse.strictHostKeyCheck) << "absent counts as true";
    EXPECT_FALSE(sparse.compression);
    EXPECT_FALSE(sparse.jumpEnabled);
    EXPECT_EQ(sparse.jumpConnectionId, std::nullopt) << "an empty jump id is no jump id";
    EXPECT_EQ(sparse.createdAt, std::nullopt);
    EXPECT_EQ(sparse.updatedAt, kNow) << "absent updatedAt is now";
    // The raw number 9 is kept rather than clamped to a known kind, and usesPrivateKey treats such
    // a kind as not a key.
    EXPECT_EQ(int(sparse.authType), 9) << "unknown kinds are kept";
    EXPECT_FALSE(usesPrivateKey(sparse.authType));
    // Status 3 maps to FAILED.
    EXPECT_EQ(sparse.status, ConnectionStatus::FAILED);

    // Only a real false turns strict checking off.
    for (const char *value : {R"("false")", "0", "null"}) {
        // Each value is spliced raw into the JSON, giving a string "false", the number 0 and null;
        // none of them is a JSON boolean false, so each leaves strict checking on.
        const QString json = QStringLiteral(R"({"strictHostKeyCheck":%1})").arg(QLatin1String(value));
        EXPECT_TRUE(ConnectionRecord::fromService(object(json.toUtf8()), {}, kNow).strictHostKeyCheck) << value;
    }
}

TEST(ConnectionLabels, NameUserAndEndpoint)
{
    struct Case
    {
        ConnectionRecord connection;
        QString display, endpoint, option, address;
    };
    // Row 1: the name is trimmed to "web". Row 2: a blank name falls back to the trimmed username
    // "admin", while endpoint and address keep " admin " untrimmed. Row 3: with both empty the
    // display name falls back to "SSH". The option label is display + " (" + endpoint + ")".
    const QList<Case> cases{
        {record("  web ", "root", "10.0.0.5", 2222), "web", "root · SSH 2222", "web (root · SSH 2222)",
         "root@10.0.0.5:2222"},
        {record("   ", " admin ", "db"), "admin", " admin  · SSH 22", "admin ( admin  · SSH 22)", " admin @db:22"},
        {record("", "", "db"), "SSH", " · SSH 22", "SSH ( · SSH 22)", "@db:22"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(connectionDisplayName(c.connection), c.display);
        EXPECT_EQ(connectionEndpointLabel(c.connection), c.endpoint);
        EXPECT_EQ(connectionOptionLabel(c.connection), c.option);
        EXPECT_EQ(connectionAddressLabel(c.connection), c.address);
    }
}

TEST(ConnectionFormBody, SecretsStayOutOfCreateAndUpdate)
{
    ConnectionForm form;
    form.connectionId = QStringLiteral("c1");
    form.connectionName = QStringLiteral("web");
    form.password = QStringLiteral("pw");
    // An empty but set private key is still written by toJson, so a key's presence depends on it
    // being set, not on it holding text.
    form.privateKey = QStringLiteral("");
    form.jumpPassword = QStringLiteral("jp");
    form.jumpPrivateKey = QStringLiteral("jk");
    form.rememberCredential = false;
    form.jumpConnectionId = QStringLiteral("j1");

    const QJsonObject full = form.toJson();
    // connectTimeout and keepaliveInterval are never set on this form, yet toJson writes both, so
    // they carry defaults.
    for (const char *key : {"password", "privateKey", "jumpPassword", "jumpPrivateKey", "rememberCredential",
                            "connectionId", "connectTimeout", "keepaliveInterval"})
        EXPECT_TRUE(full.contains(QLatin1String(key))) << key;
    // jumpConnectionId is set above, but toJson leaves it out while jumpEnabled is false.
    EXPECT_FALSE(full.contains(QStringLiteral("jumpConnectionId"))) << "only with the jump host enabled";
    EXPECT_FALSE(full.contains(QStringLiteral("startupCommand"))) << "absent when empty";

    // Enabling the jump host and setting a startup command makes both keys appear in the body
    // below, so the absences checked above come from gating, not from missing values.
    form.jumpEnabled = true;
    form.startupCommand = QStringLiteral("uptime");
    // toJsonWithoutSecrets drops the four credential keys and rememberCredential, but keeps
    // connectionId.
    const QJsonObject safe = form.toJsonWithoutSecrets();
    for (const char *key : {"password", "privateKey", "jumpPassword", "jumpPrivateKey", "rememberCredential"})
        EXPECT_FALSE(safe.contains(QLatin1String(key))) << key;
    EXPECT_EQ(safe.value("jumpConnectionId").toString(), QStringLiteral("j1"));
    EXPECT_EQ(safe.value("startupCommand").toString(), QStringLiteral("uptime"));
    EXPECT_EQ(safe.value("connectionId").toString(), QStringLiteral("c1"));

    // credentialForm carries the typed password and the explicit remember flag false across from
    // the connection form.
    const CredentialForm credential = form.credentialForm();
    EXPECT_EQ(credential.password, QStringLiteral("pw"));
    EXPECT_EQ(credential.rememberCredential, false);
}

TEST(ConnectionGroupsTest, NormalisationIsExactAndTheMapSurvivesGarbage)
{
    // Matching is exact after trimming: only blank text, "default", "Default group" and "默认分组"
    // become "default"; "default group" and "Default" differ in case and are kept as typed, and
    // any other name is only trimmed.
    const QList<std::pair<QString, QString>> names{
        {"", "default"},          {"   ", "default"},        {"default", "default"},
        {" default ", "default"}, {"Default group", "default"}, {"默认分组", "default"},
        {"default group", "default group"}, {"Default", "Default"}, {" prod ", "prod"},
    };
    for (const auto &[name, group] : names)
        EXPECT_EQ(ConnectionGroups::normalize(name), group) << name.toStdString();

    MemoryKeyValueStorage storage;
    // Non-JSON text is stored under the group key; load must give an empty map instead of failing.
    ASSERT_TRUE(storage.set(ConnectionGroups::STORAGE_KEY, QStringLiteral("{not json")).ok());
    EXPECT_TRUE(ConnectionGroups::load(storage).entries().isEmpty());

    // Loading the same garbage again gives an empty map to build on, and save then overwrites the
    // bad text.
    ConnectionGroups groups = ConnectionGroups::load(storage);
    groups.assign(QStringLiteral("a"), QStringLiteral(" prod "));
    groups.assign(QStringLiteral("b"), QStringLiteral("Default group"));
    ASSERT_TRUE(groups.save(storage).ok());
    const ConnectionGroups again = ConnectionGroups::load(storage);
    // assign stored " prod " trimmed and "Default group" normalised, as the round trip through
    // storage shows.
    EXPECT_EQ(again.groupOf(QStringLiteral("a")), QStringLiteral("prod"));
    EXPECT_EQ(again.groupOf(QStringLiteral("b")), QStringLiteral("default"));
    // An id that was never assigned falls back to "default" instead of empty text.
    EXPECT_EQ(again.groupOf(QStringLiteral("never-filed")), QStringLiteral("default"));
}

TEST(ConnectionExport, TwoSpaceDocumentWithoutSecrets)
{
    // The embedded quotes check that names are escaped in the output.
    ConnectionRecord web = record("web \"1\"", "root", "10.0.0.5", 2222);
    web.authType = AuthType::PRIVATE_KEY;
    web.group = QStringLiteral("prod");
    ConnectionRecord db = record("db", "pg", "db.local");
    db.jumpEnabled = true;
    db.jumpConnectionId = QStringLiteral("c1");
    // Seven milliseconds past the second, so the expected text shows the fraction zero-padded to
    // ".007" with a Z suffix.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1714557600007, Qt::UTC);

    // Two-space indent and a fixed key order; ids, status and every secret are left out, and
    // jumpConnectionId appears only on the record whose jumpEnabled is true.
    const QString expected = QStringLiteral(R"({
  "version": 1,
  "exportedAt": "2024-05-01T10:00:00.007Z",
  "connections": [
    {
      "connectionName": "web \"1\"",
      "host": "10.0.0.5",
      "port": 2222,
      "username": "root",
      "authType": 2,
      "group": "prod",
      "jumpEnabled": false
    },
    {
      "connectionName": "db",
      "host": "db.local",
      "port": 22,
      "username": "pg",
      "authType": 1,
      "group": "default",
      "jumpEnabled": true,
      "jumpConnectionId": "c1"
    }
  ]
})");
    EXPECT_EQ(buildExportDocument({web, db}, at), expected);
    // An empty list prints as "[]" on the connections line, and the document has no trailing
    // newline.
    EXPECT_EQ(buildExportDocument({}, at),
              QStringLiteral("{\n  \"version\": 1,\n  \"exportedAt\": \"2024-05-01T10:00:00.007Z\",\n"
                             "  \"connections\": []\n}"));
}

TEST(ConnectionImport, DocumentShapesAndItemDefaults)
{
    struct Shape
    {
        const char *text;
        std::optional<ImportProblem> problem;
        int items;
    };
    // A bare array is accepted as the item list; an object without an array under "connections",
    // or with an object there, and a bare number give ConnectionsArrayMissing; unparsable text,
    // empty text and "1,2" give InvalidJson. Empty item objects still count as items.
    const QList<Shape> shapes{
        {"[]", std::nullopt, 0},
        {"{}", ImportProblem::ConnectionsArrayMissing, 0},
        {R"({"connections":{}})", ImportProblem::ConnectionsArrayMissing, 0},
        {"42", ImportProblem::ConnectionsArrayMissing, 0},
        {"{not json", ImportProblem::InvalidJson, 0},
        {"", ImportProblem::InvalidJson, 0},
        {"1,2", ImportProblem::InvalidJson, 0},
        {R"({"version":1,"connections":[{},{}]})", std::nullopt, 2},
    };
    for (const Shape &shape : shapes) {
        const ImportDocument document = ImportDocument::parse(QString::fromUtf8(shape.text));
        EXPECT_EQ(document.problem, shape.problem) << shape.text;
        EXPECT_EQ(document.items.size(), shape.items) << shape.text;
    }

    // Items: 0 has padded host and username; 1 has a string port, a key and a numeric jumpEnabled;
    // 2 has no username; 3 has a blank host; 4 has a non-numeric port; 5 is not an object but
    // still takes a slot.
    const ImportDocument document = ImportDocument::parse(QStringLiteral(R"([
        {"host":" 10.0.0.5 ","username":" root ","password":"pw"},
        {"host":"db","username":"pg","name":"Database","port":"2222","authType":2,"privateKey":"KEY",
         "jumpEnabled":1,"jumpConnectionId":"c1","group":" prod "},
        {"host":"db","connectionName":"no user"},
        {"host":"  ","username":"root"},
        {"host":"db","username":"pg","port":"abc"},
        "not an object"
    ])"));
    ASSERT_EQ(document.items.size(), 6);
    // Only the first two items are valid: each of the others lacks a username, has a blank host,
    // has a port that does not parse, or is not an object.
    const QList<bool> valid{true, true, false, false, false, false};
    for (int i = 0; i < valid.size(); ++i)
        EXPECT_EQ(document.items[i].isValid(), valid[i]) << "item " << i;

    // With no name given, the trimmed host names the connection; port 22, authType 1 and
    // jumpEnabled false fill the gaps, and with jumping off no jump id is sent.
    const QJsonObject first = document.items[0].createBody();
    EXPECT_EQ(first.value("connectionName").toString(), QStringLiteral("10.0.0.5")) << "the host names it";
    EXPECT_EQ(first.value("host").toString(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(first.value("username").toString(), QStringLiteral("root"));
    EXPECT_EQ(first.value("port").toInt(), 22);
    EXPECT_EQ(first.value("authType").toInt(), 1);
    EXPECT_FALSE(first.value("jumpEnabled").toBool());
    EXPECT_FALSE(first.contains("jumpConnectionId"));
    // The group is kept on the item, not in the create body, and an absent group normalises to
    // "default".
    EXPECT_EQ(document.items[0].group, QStringLiteral("default"));

    const QJsonObject second = document.items[1].createBody();
    EXPECT_EQ(second.value("connectionName").toString(), QStringLiteral("Database"));
    // The string "2222" is converted, and the numeric 1 in jumpEnabled becomes the boolean true
    // below.
    EXPECT_EQ(second.value("port"), QJsonValue(2222)) << "sent as a number";
    EXPECT_EQ(second.value("authType"), QJsonValue(2));
    EXPECT_EQ(second.value("jumpEnabled"), QJsonValue(true));
    EXPECT_EQ(second.value("jumpConnectionId").toString(), QStringLiteral("c1"));
    for (const QJsonObject &body : {first, second}) {
        EXPECT_FALSE(body.contains("password")) << "credentials stay on this machine";
        EXPECT_FALSE(body.contains("privateKey"));
    }
    // The credential form takes the item's authType and key, and rememberCredential is true when
    // the file does not say otherwise.
    const CredentialForm key = document.items[1].credentialForm();
    EXPECT_EQ(key.authType, 2);
    EXPECT_EQ(key.privateKey, QStringLiteral("KEY"));
    EXPECT_EQ(key.rememberCredential, true);
}
