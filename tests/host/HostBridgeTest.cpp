/*
 * Exercises HostBridge with the vault commands over an in-memory keyring, plus two plain
 * operations. The fixture registers the vault commands, a process.exit that counts its calls and
 * an app.name, then sets a permission set. That set lists only app.name and opener.open_url, so
 * process.exit is registered but not permitted. The tests cover round trips, argument checks done
 * before the store is touched, exact name lookup and refusal without effect. The PermissionSet
 * tests check URL scopes and the JSON form on their own.
 */
#include "bridge/HostBridge.h"
#include "support/MemoryKeyringStore.h"
#include "vault/KeychainVault.h"
#include "vault/VaultCommands.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::host;

namespace {

struct BridgeFixture : ::testing::Test
{
    // The store is shared so the tests can switch its availability and read its counters while the
    // vault holds it.
    std::shared_ptr<brivane::test::MemoryKeyringStore> store = std::make_shared<brivane::test::MemoryKeyringStore>();
    KeychainVault vault{{store}};
    HostBridge bridge;
    // Stays at 0 while process.exit is refused.
    int exitCalls = 0;

    BridgeFixture()
    {
        registerVaultCommands(bridge, vault);
        bridge.registerOperation({QStringLiteral("process.exit"), {}, [this](const QJsonObject &) -> Result<QJsonValue> {
                                      ++exitCalls;
                                      return QJsonValue();
                                  }});
        bridge.registerOperation({QStringLiteral("app.name"), {}, [](const QJsonObject &) -> Result<QJsonValue> {
                                      return QJsonValue(QStringLiteral("Brivane Desktop"));
                                  }});
        PermissionSet permissions;
        permissions.allow(QStringLiteral("app.name"));
        permissions.allow(QStringLiteral("opener.open_url"), {QStringLiteral("https://*")});
        bridge.setPermissions(permissions);
    }
};

} // namespace

// Status is read again on every call, so it follows the store as it becomes unusable and then
// usable again.
TEST_F(BridgeFixture, KeychainStatusSaysWhetherTheStoreIsUsableAndWhyNot)
{
    auto usable = bridge.invoke(QStringLiteral("keychain_status"));
    ASSERT_TRUE(usable.ok()) << usable.error().toStdString();
    EXPECT_EQ(usable->toObject(), (QJsonObject {{"available", true}}));

    store->unavailable = QStringLiteral("no Secret Service on the bus");
    auto unusable = bridge.invoke(QStringLiteral("keychain_status"));
    ASSERT_TRUE(unusable.ok());
    EXPECT_EQ(unusable->toObject(),
              (QJsonObject {{"available", false}, {"reason", "no Secret Service on the bus"}}));

    store->unavailable.clear();
    EXPECT_TRUE(bridge.invoke(QStringLiteral("keychain_status"))->toObject().value("available").toBool())
        << "a store that comes up later is seen";
}

TEST_F(BridgeFixture, VaultCommandsRoundTripThroughTheBridge)
{
    // credentialJson is a string that holds JSON, and the load below must give back that same
    // string.
    const QJsonObject save{{"connectionId", "c1"}, {"credentialJson", R"({"authType":1,"password":"pw"})"}};
    auto saved = bridge.invoke(QStringLiteral("vault_save_credential"), save);
    ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
    EXPECT_TRUE(saved->isNull());

    auto loaded = bridge.invoke(QStringLiteral("vault_load_credential"), {{"connectionId", "c1"}});
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->toString(), QStringLiteral(R"({"authType":1,"password":"pw"})"));

    // An unknown id is a success with a null value, not an error.
    auto missing = bridge.invoke(QStringLiteral("vault_load_credential"), {{"connectionId", "nope"}});
    ASSERT_TRUE(missing.ok());
    EXPECT_TRUE(missing->isNull());

    // Migration answers with an integer count, which is 0 here.
    auto moved = bridge.invoke(QStringLiteral("vault_migrate_legacy_credentials"),
                               {{"connectionIds", QJsonArray{"c1", "c2"}}});
    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(moved->toInteger(), 0);

    ASSERT_TRUE(bridge.invoke(QStringLiteral("vault_remove_credential"), {{"connectionId", "c1"}}).ok());
    EXPECT_TRUE(bridge.invoke(QStringLiteral("vault_load_credential"), {{"connectionId", "c1"}})->isNull());
}

// Each case has a missing, wrongly typed or misspelled argument. The error must name both the
// command and the argument.
TEST_F(BridgeFixture, BadArgumentsAreRefusedBeforeTheCommandRuns)
{
    struct Case
    {
        const char *command;
        QJsonObject args;
        const char *argument;
    };
    const Case cases[] = {
        {"vault_save_credential", {{"connectionId", "c1"}}, "credentialJson"},
        {"vault_save_credential", {{"connectionId", 7}, {"credentialJson", "{}"}}, "connectionId"},
        {"vault_save_credential", {{"connectionid", "c1"}, {"credentialJson", "{}"}}, "connectionId"},
        {"vault_load_credential", {}, "connectionId"},
        {"vault_load_credential", {{"connectionId", QJsonValue::Null}}, "connectionId"},
        {"vault_remove_credential", {{"connectionId", QJsonArray{"c1"}}}, "connectionId"},
        {"vault_migrate_legacy_credentials", {{"connectionIds", "c1"}}, "connectionIds"},
        {"vault_migrate_legacy_credentials", {{"connectionIds", QJsonArray{"c1", 2}}}, "connectionIds"},
    };
    for (const Case &c : cases) {
        auto result = bridge.invoke(QLatin1String(c.command), c.args);
        ASSERT_FALSE(result.ok()) << c.command;
        EXPECT_TRUE(result.error().contains(QLatin1String(c.command))) << result.error().toStdString();
        EXPECT_TRUE(result.error().contains(QLatin1String(c.argument))) << result.error().toStdString();
    }
    // Zero reads and writes show that all eight refusals happened before the store was used.
    EXPECT_EQ(store->writes, 0);
    EXPECT_EQ(store->reads, 0);
}

TEST_F(BridgeFixture, NamesCompareExactly)
{
    // Different case, a trailing space, a prefix, a plural and an empty name must each fail with
    // the exact not-found text.
    for (const char *name : {"Vault_load_credential", "vault_load_credential ", "vault_load", "vault_load_credentials", ""}) {
        auto result = bridge.invoke(QLatin1String(name), {{"connectionId", "c1"}});
        ASSERT_FALSE(result.ok()) << name;
        EXPECT_EQ(result.error(), QStringLiteral("command %1 not found").arg(QLatin1String(name)));
    }
}

TEST_F(BridgeFixture, OperationsOutsideThePermissionSetAreRefusedWithoutEffect)
{
    auto exit = bridge.invoke(QStringLiteral("process.exit"));
    ASSERT_FALSE(exit.ok());
    EXPECT_TRUE(exit.error().contains(QStringLiteral("not allowed")));
    EXPECT_EQ(exitCalls, 0);

    // deep_link.register is neither registered nor permitted, and app.name still answers
    // afterwards.
    EXPECT_FALSE(bridge.invoke(QStringLiteral("deep_link.register"), {{"scheme", "corvane"}}).ok());
    EXPECT_EQ(bridge.invoke(QStringLiteral("app.name"))->toString(), QStringLiteral("Brivane Desktop"));
}

TEST(PermissionSet, UrlScopeMatchesWholeUrls)
{
    PermissionSet set;
    set.allow(QStringLiteral("opener.open_url"),
              {QStringLiteral("mailto:*"), QStringLiteral("tel:*"), QStringLiteral("http://*"), QStringLiteral("https://*")});
    // Patterns match from the first character: a leading space or any text before the scheme
    // fails, and * covers the rest of the URL.
    const std::pair<const char *, bool> cases[] = {
        {"https://example.org/a?b=c", true},
        {"http://localhost:3000/", true},
        {"mailto:ops@example.org", true},
        {"tel:+123", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"corvane://auth/callback", false},
        {" https://example.org", false},
        {"xhttps://example.org", false},
        {"", false},
    };
    for (const auto &[url, allowed] : cases)
        EXPECT_EQ(set.check(QStringLiteral("opener.open_url"), {{"url", url}}).ok(), allowed) << url;
    // A call without a url argument is refused, as is an operation the set does not list.
    EXPECT_FALSE(set.check(QStringLiteral("opener.open_url"), {}).ok());
    EXPECT_FALSE(set.check(QStringLiteral("process.exit"), {}).ok());
}

TEST(PermissionSet, ReadsItsJsonForm)
{
    // Entries may be bare operation names or objects with operation and urls. An object without
    // operation, or a number, makes parsing fail.
    auto set = PermissionSet::fromJson(QJsonArray{"process.relaunch", QJsonObject{{"operation", "opener.open_url"}, {"urls", QJsonArray{"https://*"}}}});
    ASSERT_TRUE(set.ok());
    EXPECT_TRUE(set->allows(QStringLiteral("process.relaunch")));
    EXPECT_TRUE(set->check(QStringLiteral("opener.open_url"), {{"url", "https://a"}}).ok());
    EXPECT_FALSE(set->check(QStringLiteral("opener.open_url"), {{"url", "http://a"}}).ok());
    EXPECT_FALSE(PermissionSet::fromJson(QJsonArray{QJsonObject{{"urls", QJsonArray{}}}}).ok());
    EXPECT_FALSE(PermissionSet::fromJson(QJsonArray{3}).ok());
}
