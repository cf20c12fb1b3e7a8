// How two copies of the credential vault become one, and how the plaintext carries entry times and
// deletions (and reads a copy written without them).
#include "vaultsync/VaultEntries.h"
#include "vaultsync/VaultPayload.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace brivane::client;

namespace {

Credential password(const QString &text)
{
    Credential credential;
    credential.password = text;
    return credential;
}

VaultEntry live(qint64 at, const QString &text)
{
    return {at, password(text)};
}

VaultEntry deleted(qint64 at)
{
    return {at, std::nullopt};
}

TEST(VaultMerge, theNewerEntryWinsPerConnection)
{
    struct Case
    {
        const char *name;
        std::optional<VaultEntry> here;
        std::optional<VaultEntry> cloud;
        std::optional<VaultEntry> merged;
        bool applyHere;
    };
    const std::vector<Case> cases {
        {"newer cloud credential", live(10, "old"), live(20, "new"), live(20, "new"), true},
        {"newer local credential", live(30, "mine"), live(20, "theirs"), live(30, "mine"), false},
        {"tie keeps this device's", live(20, "mine"), live(20, "theirs"), live(20, "mine"), false},
        {"only in the cloud", std::nullopt, live(5, "new"), live(5, "new"), true},
        {"only here", live(5, "mine"), std::nullopt, live(5, "mine"), false},
        {"cloud deletion beats an older credential", live(10, "mine"), deleted(20), deleted(20), true},
        {"an older cloud deletion loses", live(30, "mine"), deleted(20), live(30, "mine"), false},
        {"local deletion beats an older cloud credential", deleted(30), live(20, "theirs"), deleted(30),
         false},
        {"a newer credential returns after a deletion", deleted(10), live(20, "again"), live(20, "again"),
         true},
        {"a deletion never held here is only recorded", std::nullopt, deleted(20), deleted(20), false},
        {"same credential, newer time", live(10, "same"), live(20, "same"), live(20, "same"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VaultEntries here;
        VaultEntries cloud;
        if (c.here)
            here.insert("c", *c.here);
        if (c.cloud)
            cloud.insert("c", *c.cloud);
        const VaultMerge merge = mergeVaultEntries(here, cloud);
        EXPECT_EQ(merge.merged.value("c"), c.merged.value_or(VaultEntry {}));
        EXPECT_EQ(merge.toApplyHere.contains("c"), c.applyHere);
        if (c.applyHere)
            EXPECT_EQ(merge.toApplyHere.value("c"), *c.merged);
    }
}

TEST(VaultPayload, entryTimesAndDeletionsSurviveTheRoundTrip)
{
    VaultPayload payload;
    payload.exportedAt = "2026-01-02T03:04:05.678Z";
    ConnectionRecord web;
    web.id = "c-1";
    web.name = "web";
    web.host = "10.0.0.1";
    web.port = 2222;
    web.username = "ops";
    ConnectionRecord db = web;
    db.id = "c-2";
    payload.connections = {web, db};
    Credential key;
    key.authType = 2;
    key.privateKey = "-----BEGIN OPENSSH PRIVATE KEY-----\n...";
    key.passphrase = "phrase";
    payload.entries = {{"c-1", {1700000000123, key}}, {"gone", deleted(1700000000456)}};

    const QByteArray json = payload.toJson();
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(object.value("version").toInt(), 1);
    EXPECT_EQ(object.value("connections").toArray().size(), 2)
        << "every connection, with or without credential";
    EXPECT_EQ(object.value("connections")[0]["connectionName"].toString(), "web");
    EXPECT_EQ(object.value("credentials").toObject().keys(), QStringList {"c-1"}) << "live credentials only";

    const auto back = VaultPayload::fromJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->entries, payload.entries);
    EXPECT_EQ(back->connections.value(0).port, 2222);
}

TEST(VaultPayload, aCopyWithoutEntryTimesDatesCredentialsAtItsExport)
{
    const QByteArray older = R"({"version":1,"exportedAt":"2026-01-02T03:04:05.678Z","connections":[],)"
                             R"("credentials":{"c-1":{"authType":1,"password":"pw"}}})";
    const auto payload = VaultPayload::fromJson(older);
    ASSERT_TRUE(payload);
    EXPECT_EQ(
        payload->entries.value("c-1"),
        live(QDateTime::fromString("2026-01-02T03:04:05.678Z", Qt::ISODateWithMs).toMSecsSinceEpoch(), "pw"));
    EXPECT_FALSE(VaultPayload::fromJson("[1]"));
    EXPECT_FALSE(VaultPayload::fromJson(R"({"credentials":{"c-1":"not an object"}})"));
}

} // namespace
