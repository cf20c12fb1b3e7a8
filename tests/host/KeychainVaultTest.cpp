// The vault's algorithms against an in-memory keyring with injected faults.
#include "support/MemoryKeyringStore.h"
#include "vault/KeychainVault.h"

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::host;
using brivane::test::ItemKey;
using brivane::test::MemoryKeyringStore;

namespace {

// The item the vault writes. Every aggregate key has the account "ssh-credentials" and differs
// only in service.
const ItemKey kAggregate{QStringLiteral("org.brivane.vault"), QStringLiteral("ssh-credentials")};
// The first legacy aggregate, which tests expect to be preferred over the second one below.
const ItemKey kLegacyOrg{QStringLiteral("org.corvane.vault"), QStringLiteral("ssh-credentials")};
const ItemKey kLegacyNet{QStringLiteral("net.corvane.vault"), QStringLiteral("ssh-credentials")};

// A per-connection legacy item, whose account is the connection id itself.
ItemKey perConnection(const char *service, const char *id)
{
    return {QLatin1String(service), QLatin1String(id)};
}

// One in-memory store with a vault on it. Tests read the store's items and counters (reads,
// writes, removes) and inject faults through its sets (unreadable, failWrite, failRemove,
// failOpen).
struct VaultFixture : ::testing::Test
{
    std::shared_ptr<MemoryKeyringStore> store = std::make_shared<MemoryKeyringStore>();
    KeychainVault vault{{store}};

    // Parses the stored aggregate bytes. Unparsable content becomes a one-entry map keyed
    // "<unparsable>", so a map comparison fails visibly instead of matching.
    CredentialMap aggregate() const
    {
        auto parsed = parseAggregateVault(store->items.value(kAggregate));
        return parsed.ok() ? *parsed : CredentialMap{{"<unparsable>", ""}};
    }
    // A failed load fails the test and returns nullopt, so an expected nullopt only passes when
    // the load itself succeeded.
    std::optional<QString> load(const char *id)
    {
        auto loaded = vault.loadCredential(QLatin1String(id));
        EXPECT_TRUE(loaded.ok()) << loaded.error().toStdString();
        return loaded.ok() ? *loaded : std::nullopt;
    }
};

} // namespace

TEST_F(VaultFixture, FirstStartLoadsNothingAndTheFirstSaveCreatesTheItem)
{
    EXPECT_EQ(load("c1"), std::nullopt);
    EXPECT_FALSE(store->items.contains(kAggregate));

    ASSERT_TRUE(vault.saveCredential(QStringLiteral("c1"), QStringLiteral(R"({"authType":1,"password":"p"})")).ok());
    // The stored form is a JSON object from id to credential text, held as a JSON string, so the
    // credential's own quotes appear escaped.
    EXPECT_EQ(store->items.value(kAggregate), QByteArray(R"({"c1":"{\"authType\":1,\"password\":\"p\"}"})"));
    EXPECT_EQ(load("c1"), QStringLiteral(R"({"authType":1,"password":"p"})"));
}

TEST_F(VaultFixture, SavingTheSameIdTwiceKeepsTheSecondText)
{
    ASSERT_TRUE(vault.saveCredential(QStringLiteral("c1"), QStringLiteral("first")).ok());
    ASSERT_TRUE(vault.saveCredential(QStringLiteral("c1"), QStringLiteral("second")).ok());
    EXPECT_EQ(aggregate(), (CredentialMap{{"c1", "second"}}));
}

// Reading from the legacy items writes nothing. The first save copies the legacy entries a and b
// together with c into the new item, and leaves the legacy item in place.
TEST_F(VaultFixture, LegacyAggregateIsReadButOnlyWrittenByTheNextChange)
{
    store->items.insert(kLegacyOrg, "{}");
    store->items.insert(kLegacyNet, R"({"a":"A","b":"B"})");

    EXPECT_EQ(load("a"), QStringLiteral("A"));
    EXPECT_EQ(load("b"), QStringLiteral("B"));
    EXPECT_EQ(store->writes, 0);
    EXPECT_FALSE(store->items.contains(kAggregate));

    ASSERT_TRUE(vault.saveCredential(QStringLiteral("c"), QStringLiteral("C")).ok());
    EXPECT_EQ(aggregate(), (CredentialMap{{"a", "A"}, {"b", "B"}, {"c", "C"}}));
    EXPECT_TRUE(store->items.contains(kLegacyNet)) << "legacy aggregate items are never deleted";
}

// The first legacy map that is not empty answers every id on its own. Entries are not merged, so
// "b", which exists only in the second map, loads as nullopt.
TEST_F(VaultFixture, FirstNonEmptyLegacyAggregateWins)
{
    store->items.insert(kLegacyOrg, R"({"a":"from-org"})");
    store->items.insert(kLegacyNet, R"({"a":"from-net","b":"B"})");
    EXPECT_EQ(load("a"), QStringLiteral("from-org"));
    EXPECT_EQ(load("b"), std::nullopt);
}

// The unreadable item must make all four commands fail with no write or remove. The load's error
// is the store's refusal text, not the legacy value "legacy".
TEST_F(VaultFixture, UnreadableAggregateSurvivesEveryCommandAndIsNotCached)
{
    // Locked collection, dismissed unlock prompt, a store that does not answer: the item exists but
    // cannot be read. The legacy aggregate must not stand in for it.
    const QByteArray real = R"({"a":"A","b":"B"})";
    store->items.insert(kAggregate, real);
    store->unreadable.insert(kAggregate);
    store->items.insert(kLegacyNet, R"({"a":"legacy"})");

    EXPECT_EQ(vault.loadCredential(QStringLiteral("a")).error(),
              QStringLiteral("access to the item was refused"));
    EXPECT_FALSE(vault.saveCredential(QStringLiteral("c"), QStringLiteral("C")).ok());
    EXPECT_FALSE(vault.removeCredential(QStringLiteral("a")).ok());
    EXPECT_FALSE(vault.migrateLegacyCredentials({QStringLiteral("a")}).ok());
    EXPECT_EQ(store->items.value(kAggregate), real);
    EXPECT_EQ(store->writes, 0);
    EXPECT_EQ(store->removes, 0);

    // Once the item can be read again, the same vault reads it: nothing was cached meanwhile.
    store->unreadable.clear();
    EXPECT_EQ(load("a"), QStringLiteral("A"));
    ASSERT_TRUE(vault.saveCredential(QStringLiteral("c"), QStringLiteral("C")).ok());
    EXPECT_EQ(aggregate(), (CredentialMap {{"a", "A"}, {"b", "B"}, {"c", "C"}}));
}

// An unreadable first legacy item fails the save rather than letting the second legacy item
// answer, and no aggregate is created. Once readable, its value wins.
TEST_F(VaultFixture, UnreadableLegacyAggregateFailsInsteadOfHidingIt)
{
    store->items.insert(kLegacyOrg, R"({"a":"from-org"})");
    store->unreadable.insert(kLegacyOrg);
    store->items.insert(kLegacyNet, R"({"b":"from-net"})");
    EXPECT_FALSE(vault.saveCredential(QStringLiteral("c"), QStringLiteral("C")).ok());
    EXPECT_FALSE(store->items.contains(kAggregate));

    store->unreadable.clear();
    EXPECT_EQ(load("a"), QStringLiteral("from-org"));
}

// Seven malformed contents. 0xC0 0xAF is an overlong encoding, which UTF-8 forbids. Each case gets
// a fresh store with a per-connection legacy "a", so migrate would have something to move if it
// went ahead.
TEST_F(VaultFixture, MalformedAggregateFailsEveryCommandAndWritesNothing)
{
    const std::pair<const char *, QByteArray> cases[] = {
        {"array", R"(["a","b"])"},
        {"number member", R"({"a":"A","b":5})"},
        {"trailing garbage", R"({"a":"A"} x)"},
        {"two objects", R"({"a":"A"}{})"},
        {"invalid UTF-8", QByteArray("{\"a\":\"\xff\"}")},
        {"overlong UTF-8", QByteArray("{\"a\":\"\xc0\xaf\"}")},
        {"truncated", R"({"a":)"},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        auto local = std::make_shared<MemoryKeyringStore>();
        local->items.insert(kAggregate, bytes);
        local->items.insert(perConnection("org.corvane.vault", "a"), "legacy-a");
        KeychainVault v{{local}};

        EXPECT_FALSE(v.loadCredential(QStringLiteral("a")).ok());
        EXPECT_FALSE(v.saveCredential(QStringLiteral("a"), QStringLiteral("x")).ok());
        EXPECT_FALSE(v.removeCredential(QStringLiteral("a")).ok());
        auto migrated = v.migrateLegacyCredentials({QStringLiteral("a")});
        ASSERT_FALSE(migrated.ok());
        EXPECT_FALSE(migrated.error().isEmpty());
        EXPECT_EQ(local->writes, 0);
        EXPECT_EQ(local->removes, 0);
        EXPECT_EQ(local->items.value(kAggregate), bytes);
    }
}

TEST(AggregateVaultCodec, ErrorsNameWhereTheFaultIs)
{
    auto trailing = parseAggregateVault("{\"a\":\"A\"}\n  x");
    ASSERT_FALSE(trailing.ok());
    EXPECT_TRUE(trailing.error().contains(QStringLiteral("line 2"))) << trailing.error().toStdString();

    auto utf8 = decodeUtf8(QByteArray("ab\xe2\x82"));
    ASSERT_FALSE(utf8.ok());
    EXPECT_TRUE(utf8.error().contains(QStringLiteral("byte 2"))) << utf8.error().toStdString();

    EXPECT_TRUE(parseAggregateVault("{}  \t\r\n").ok());
    EXPECT_EQ(*decodeUtf8(QByteArray("h\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x91")), QStringLiteral(u"hé € 🔑"));
    EXPECT_FALSE(decodeUtf8(QByteArray("\xed\xa0\x80")).ok()) << "surrogates are not UTF-8";
}

// Removing the last entry deletes the aggregate and the per-connection legacy item for the same
// id. The next save then starts a new map holding only c2.
TEST_F(VaultFixture, RemovingTheLastCredentialDeletesTheItem)
{
    ASSERT_TRUE(vault.saveCredential(QStringLiteral("c1"), QStringLiteral("x")).ok());
    store->items.insert(perConnection("net.corvane.vault", "c1"), "old");
    ASSERT_TRUE(vault.removeCredential(QStringLiteral("c1")).ok());
    EXPECT_FALSE(store->items.contains(kAggregate));
    EXPECT_FALSE(store->items.contains(perConnection("net.corvane.vault", "c1")));
    EXPECT_EQ(load("c1"), std::nullopt);

    ASSERT_TRUE(vault.saveCredential(QStringLiteral("c2"), QStringLiteral("y")).ok());
    EXPECT_EQ(aggregate(), (CredentialMap{{"c2", "y"}}));
}

// With the aggregate write failing, removal fails, keeps the legacy item, and leaves the cached
// "A" loadable.
TEST_F(VaultFixture, RemovalWhoseWriteFailsKeepsLegacyItems)
{
    ASSERT_TRUE(vault.saveCredential(QStringLiteral("a"), QStringLiteral("A")).ok());
    ASSERT_TRUE(vault.saveCredential(QStringLiteral("b"), QStringLiteral("B")).ok());
    store->items.insert(perConnection("org.corvane.vault", "a"), "legacy");
    store->failWrite.insert(kAggregate);

    EXPECT_FALSE(vault.removeCredential(QStringLiteral("a")).ok());
    EXPECT_TRUE(store->items.contains(perConnection("org.corvane.vault", "a")));
    EXPECT_EQ(load("a"), QStringLiteral("A")) << "a failed write leaves the cache as it was";
}

// Both deletions fail, yet removal succeeds, and the cache no longer holds "a".
TEST_F(VaultFixture, FailedDeletionsAreIgnored)
{
    ASSERT_TRUE(vault.saveCredential(QStringLiteral("a"), QStringLiteral("A")).ok());
    store->failRemove.insert(kAggregate);
    store->items.insert(perConnection("org.corvane.vault", "a"), "legacy");
    store->failRemove.insert(perConnection("org.corvane.vault", "a"));
    EXPECT_TRUE(vault.removeCredential(QStringLiteral("a")).ok());
    EXPECT_EQ(load("a"), std::nullopt);
}

// "kept" is already in the aggregate, so K stays, its stale legacy item is deleted, and it is not
// counted. "moved" comes from the second service. The count is 1, and neither legacy service keeps
// either id.
TEST_F(VaultFixture, MigrationMovesLegacyItemsAndCleansLeftovers)
{
    ASSERT_TRUE(vault.saveCredential(QStringLiteral("kept"), QStringLiteral("K")).ok());
    store->items.insert(perConnection("org.corvane.vault", "kept"), "stale");
    store->items.insert(perConnection("net.corvane.vault", "moved"), "M");

    auto count = vault.migrateLegacyCredentials({QStringLiteral("kept"), QStringLiteral("moved")});
    ASSERT_TRUE(count.ok()) << count.error().toStdString();
    EXPECT_EQ(*count, 1u);
    EXPECT_EQ(aggregate(), (CredentialMap{{"kept", "K"}, {"moved", "M"}}));
    for (const char *service : {"org.corvane.vault", "net.corvane.vault"}) {
        EXPECT_FALSE(store->items.contains(perConnection(service, "kept")));
        EXPECT_FALSE(store->items.contains(perConnection(service, "moved")));
    }
}

// The first service's value is taken. The repeated id is counted once.
TEST_F(VaultFixture, MigrationPrefersTheFirstLegacyServiceAndCountsOnce)
{
    store->items.insert(perConnection("org.corvane.vault", "a"), "from-org");
    store->items.insert(perConnection("net.corvane.vault", "a"), "from-net");
    auto count = vault.migrateLegacyCredentials({QStringLiteral("a"), QStringLiteral("a")});
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(*count, 1u);
    EXPECT_EQ(aggregate(), (CredentialMap{{"a", "from-org"}}));
}

// Ids with no legacy item cause no write, and an empty id list succeeds.
TEST_F(VaultFixture, MigrationOfUnknownIdsWritesNothing)
{
    auto count = vault.migrateLegacyCredentials({QStringLiteral("x"), QStringLiteral("y")});
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(*count, 0u);
    EXPECT_EQ(store->writes, 0);
    EXPECT_TRUE(vault.migrateLegacyCredentials({}).ok());
}

// Each fault stops migration after "a" has been read. Three cases: the write fails, "b" holds the
// non-UTF-8 byte 0xFF, or "b" cannot be opened.
TEST_F(VaultFixture, MigrationThatStopsEarlyLosesNothing)
{
    struct Case
    {
        const char *name;
        std::function<void(MemoryKeyringStore &)> fault;
    };
    const Case cases[] = {
        {"write fails", [](MemoryKeyringStore &s) { s.failWrite.insert(kAggregate); }},
        {"second id undecodable", [](MemoryKeyringStore &s) { s.items.insert(perConnection("org.corvane.vault", "b"), "\xff"); }},
        {"second id cannot be opened", [](MemoryKeyringStore &s) { s.failOpen.insert(perConnection("org.corvane.vault", "b")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto local = std::make_shared<MemoryKeyringStore>();
        local->items.insert(perConnection("org.corvane.vault", "a"), "A");
        c.fault(*local);
        KeychainVault v{{local}};
        // A repeated id must not delete the first one's legacy item before the write.
        EXPECT_FALSE(v.migrateLegacyCredentials({QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b")}).ok());
        // The legacy "a" must survive and no aggregate may appear, so the credential still exists
        // somewhere.
        EXPECT_EQ(local->items.value(perConnection("org.corvane.vault", "a")), QByteArray("A"));
        EXPECT_FALSE(local->items.contains(kAggregate));
    }
}

// After the first load, a change made directly in the store is not seen. The next save writes from
// the cache without another read, so "changed elsewhere" is overwritten with "A".
TEST_F(VaultFixture, CacheIsFilledOnceAndNotReRead)
{
    store->items.insert(kAggregate, R"({"a":"A"})");
    EXPECT_EQ(load("a"), QStringLiteral("A"));
    const int readsAfterFirst = store->reads;
    store->items.insert(kAggregate, R"({"a":"changed elsewhere"})");
    EXPECT_EQ(load("a"), QStringLiteral("A"));
    ASSERT_TRUE(vault.saveCredential(QStringLiteral("b"), QStringLiteral("B")).ok());
    EXPECT_EQ(store->reads, readsAfterFirst);
    EXPECT_EQ(aggregate(), (CredentialMap{{"a", "A"}, {"b", "B"}}));
}

// The store refuses items opened with an access policy, and the save must still succeed and store
// "a".
TEST_F(VaultFixture, ItemsOpenWithoutTheAccessPolicyWhenTheStoreRefusesIt)
{
    store->rejectModifiers = true;
    ASSERT_TRUE(vault.saveCredential(QStringLiteral("a"), QStringLiteral("A")).ok());
    EXPECT_EQ(aggregate(), (CredentialMap{{"a", "A"}}));
}

// Each of the four commands returns the store's unavailable text unchanged.
TEST_F(VaultFixture, UnavailableStoreFailsEveryCommandWithItsText)
{
    store->unavailable = QStringLiteral("secret service unreachable");
    EXPECT_EQ(vault.loadCredential(QStringLiteral("a")).error(), store->unavailable);
    EXPECT_EQ(vault.saveCredential(QStringLiteral("a"), QStringLiteral("A")).error(), store->unavailable);
    EXPECT_EQ(vault.removeCredential(QStringLiteral("a")).error(), store->unavailable);
    EXPECT_EQ(vault.migrateLegacyCredentials({QStringLiteral("a")}).error(), store->unavailable);
}

// The stores are tried in order, and the one whose init fails is skipped. When every store fails,
// the error is the last one's text, here "second unavailable".
TEST(KeychainVaultStores, FirstStoreThatInitialisesIsUsed)
{
    auto broken = std::make_shared<MemoryKeyringStore>();
    broken->unavailable = QStringLiteral("first unavailable");
    auto working = std::make_shared<MemoryKeyringStore>();
    KeychainVault vault{{broken, working}};
    ASSERT_TRUE(vault.saveCredential(QStringLiteral("a"), QStringLiteral("A")).ok());
    EXPECT_TRUE(working->items.contains(kAggregate));

    auto alsoBroken = std::make_shared<MemoryKeyringStore>();
    alsoBroken->unavailable = QStringLiteral("second unavailable");
    KeychainVault none{{broken, alsoBroken}};
    EXPECT_EQ(none.loadCredential(QStringLiteral("a")).error(), QStringLiteral("second unavailable"));
}
