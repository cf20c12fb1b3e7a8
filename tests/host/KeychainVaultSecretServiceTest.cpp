// The vault against the real Secret Service (gnome-keyring in a private D-Bus session).
#include "vault/KeychainVault.h"
#include "vault/SecretServiceStore.h"
#include "vault/SessionTokenStore.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::host;

namespace {

// Fixture that talks to the Secret Service through SecretServiceStore. Every test starts from a
// keyring in which the service and account pairs used here have been deleted.
struct SecretServiceVault : ::testing::Test
{
    // Shared so that every KeychainVault and SessionTokenStore a test builds works on this one
    // store, and so sees the same items.
    std::shared_ptr<SecretServiceStore> store = std::make_shared<SecretServiceStore>();

    void SetUp() override
    {
        // init must succeed before any open. On failure, the streamed text says the test needs the
        // keyring session that the named script provides.
        ASSERT_TRUE(store->init().ok()) << "this test must run under scripts/with-keyring";
        // Deletes all 3 × 4 = 12 service/account pairs the tests may write, ignoring each result
        // because most of them do not exist. Without this, an item left by an earlier run would
        // change what loads and what lookup returns.
        for (const char *service : {"org.brivane.vault", "org.corvane.vault", "net.corvane.vault"})
            for (const char *account : {"ssh-credentials", "a", "b", "c1"})
                (void)item(service, account)->remove();
    }

    // Opens one item by service and account, with an empty third argument. It uses EXPECT_TRUE
    // because gtest's ASSERT macros can only be used in functions returning void.
    std::unique_ptr<KeyringItem> item(const char *service, const char *account)
    {
        auto opened = store->open(QLatin1String(service), QLatin1String(account), {});
        EXPECT_TRUE(opened.ok());
        return std::move(opened).value();
    }

    // Writes raw bytes straight into an item, bypassing the vault, so a test can plant legacy or
    // malformed content.
    void put(const char *service, const char *account, const QByteArray &secret)
    {
        ASSERT_TRUE(item(service, account)->writeSecret(secret).ok());
    }

    // What another program sees: the item looked up by its attributes alone.
    static std::optional<QByteArray> lookup(const char *service, const char *account)
    {
        // Runs secret-tool with the service and account attributes. If the tool takes longer than
        // 10 s or exits nonzero, the result is nullopt, so a missing item and a failed lookup both
        // read as absent.
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("lookup"), QStringLiteral("service"), QLatin1String(service),
                    QStringLiteral("account"), QLatin1String(account)});
        if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
            return std::nullopt;
        // Standard output holds the stored bytes. Tests compare them byte for byte with
        // serializeAggregateVault or a literal.
        return tool.readAllStandardOutput();
    }

    // Each call gives a vault with an empty cache, standing in for a new process.
    KeychainVault freshVault() { return KeychainVault({store}); }
};

} // namespace

// The first save writes the "org.brivane.vault"/"ssh-credentials" item as the serialized one-entry
// map. A new vault then reads the credential back from the keyring rather than from a cache.
TEST_F(SecretServiceVault, FirstSaveCreatesTheAggregateItemOtherToolsCanRead)
{
    KeychainVault vault = freshVault();
    auto nothing = vault.loadCredential(QStringLiteral("c1"));
    ASSERT_TRUE(nothing.ok()) << nothing.error().toStdString();
    EXPECT_EQ(*nothing, std::nullopt);

    const QString credential = QStringLiteral(R"({"authType":2,"password":"","privateKey":"-----key-----"})");
    ASSERT_TRUE(vault.saveCredential(QStringLiteral("c1"), credential).ok());
    EXPECT_EQ(lookup("org.brivane.vault", "ssh-credentials"), serializeAggregateVault({{"c1", credential}}));

    // A new process (a new vault with an empty cache) reads it back from the keyring.
    EXPECT_EQ(*freshVault().loadCredential(QStringLiteral("c1")), credential);
}

// The "{}" item under the first legacy service is passed over, and the second legacy map answers
// the load. Loading alone creates no new item. Removing "a" writes the remaining {"b":"B"} under
// the new service.
TEST_F(SecretServiceVault, LegacyAggregateItemsAreTheFallBack)
{
    put("org.corvane.vault", "ssh-credentials", "{}");
    put("net.corvane.vault", "ssh-credentials", R"({"a":"A","b":"B"})");
    KeychainVault vault = freshVault();
    EXPECT_EQ(*vault.loadCredential(QStringLiteral("b")), QStringLiteral("B"));
    EXPECT_EQ(lookup("org.brivane.vault", "ssh-credentials"), std::nullopt);

    ASSERT_TRUE(vault.removeCredential(QStringLiteral("a")).ok());
    EXPECT_EQ(lookup("org.brivane.vault", "ssh-credentials"), QByteArray(R"({"b":"B"})"));
}

// Each of the four byte strings must make save, load and migrate fail. Afterwards the item must
// still hold exactly those bytes. The invalid UTF-8 case uses byte 0xFE, which never occurs in
// UTF-8.
TEST_F(SecretServiceVault, MalformedItemFailsAndStaysUntouched)
{
    const std::pair<const char *, QByteArray> cases[] = {
        {"array", R"(["a"])"},
        {"number member", R"({"a":1})"},
        {"trailing garbage", R"({"a":"A"}garbage)"},
        {"invalid UTF-8", QByteArray("{\"a\":\"\xfe\"}")},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        put("org.brivane.vault", "ssh-credentials", bytes);
        KeychainVault vault = freshVault();
        EXPECT_FALSE(vault.saveCredential(QStringLiteral("a"), QStringLiteral("x")).ok());
        EXPECT_FALSE(vault.loadCredential(QStringLiteral("a")).ok());
        EXPECT_FALSE(vault.migrateLegacyCredentials({QStringLiteral("a")}).ok());
        // Reads back through a new item handle, not the vault. A non-null secret proves the item
        // was neither deleted nor rewritten.
        auto stored = item("org.brivane.vault", "ssh-credentials")->readSecret();
        ASSERT_TRUE(stored.ok() && *stored);
        EXPECT_EQ(**stored, bytes);
    }
}

// Removing the only entry deletes the item instead of leaving an empty map, so secret-tool finds
// nothing and a new vault loads nullopt.
TEST_F(SecretServiceVault, RemovingTheOnlyCredentialDeletesTheItem)
{
    KeychainVault vault = freshVault();
    ASSERT_TRUE(vault.saveCredential(QStringLiteral("c1"), QStringLiteral("x")).ok());
    ASSERT_TRUE(vault.removeCredential(QStringLiteral("c1")).ok());
    EXPECT_EQ(lookup("org.brivane.vault", "ssh-credentials"), std::nullopt);
    EXPECT_EQ(*freshVault().loadCredential(QStringLiteral("c1")), std::nullopt);
}

// "a" is already in the aggregate, so its stale legacy item is only deleted and not counted. "b"
// is moved from the second legacy service, giving a count of 1. Both per-connection items must be
// gone afterwards.
TEST_F(SecretServiceVault, MigrationMovesPerConnectionItems)
{
    put("org.brivane.vault", "ssh-credentials", R"({"a":"A"})");
    put("org.corvane.vault", "a", "stale");
    put("net.corvane.vault", "b", R"({"authType":1,"password":"pw"})");

    KeychainVault vault = freshVault();
    auto moved = vault.migrateLegacyCredentials({QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_TRUE(moved.ok()) << moved.error().toStdString();
    EXPECT_EQ(*moved, 1u);
    EXPECT_EQ(lookup("org.brivane.vault", "ssh-credentials"),
              serializeAggregateVault({{"a", "A"}, {"b", R"({"authType":1,"password":"pw"})"}}));
    EXPECT_EQ(lookup("org.corvane.vault", "a"), std::nullopt);
    EXPECT_EQ(lookup("net.corvane.vault", "b"), std::nullopt);

    // An id with no legacy item moves nothing and still succeeds, with a count of 0.
    auto none = freshVault().migrateLegacyCredentials({QStringLiteral("x")});
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(*none, 0u);
}

// The session item is not among those SetUp deletes, so the test removes it first. A second
// SessionTokenStore on the same keyring reads the token back. Clearing twice must succeed, and a
// later load gives nullopt.
TEST_F(SecretServiceVault, SessionTokenSurvivesANewStoreAndClears)
{
    (void)item("org.brivane.session", "access-token")->remove();
    SessionTokenStore first({store});
    EXPECT_EQ(*first.load(), std::nullopt);
    ASSERT_TRUE(first.save(QStringLiteral("tok-123")).ok());
    EXPECT_EQ(lookup("org.brivane.session", "access-token"), QByteArray("tok-123"));

    SessionTokenStore second({store});
    EXPECT_EQ(*second.load(), QStringLiteral("tok-123"));
    ASSERT_TRUE(second.clear().ok());
    ASSERT_TRUE(second.clear().ok()) << "clearing twice is fine";
    EXPECT_EQ(*second.load(), std::nullopt);
}
