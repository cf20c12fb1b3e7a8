// The access token kept through the host's keychain commands, against the real Secret Service.
#include "api/ServiceSession.h"
#include "bridge/HostBridge.h"
#include "storage/MemoryKeyValueStorage.h"
#include "support/MemoryKeyringStore.h"
#include "vault/SecretServiceStore.h"
#include "vault/SessionTokenStore.h"

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;

namespace {

// The host side as the desktop app has it: the token commands on a bridge, backed by a keyring.
struct Host
{
    // Declared before the bridge, so it is destroyed after it, and the registered commands never
    // outlive the store they use.
    host::SessionTokenStore tokens;
    host::HostBridge bridge;
    // The keyring is handed to SessionTokenStore in a braced initializer; the constructor body
    // then exposes the store's commands on the bridge.
    explicit Host(std::shared_ptr<host::KeyringStore> store) : tokens({std::move(store)})
    {
        host::registerSessionTokenCommands(bridge, tokens);
    }
};

struct SessionFixture : ::testing::Test
{
    // One keyring shared by the fixture and by any Host built later, so a restarted Host sees what
    // an earlier one wrote.
    std::shared_ptr<host::SecretServiceStore> keyring = std::make_shared<host::SecretServiceStore>();
    Host host{keyring};
    MemoryKeyValueStorage storage;

    // Clearing removes a token left by an earlier run; failure means no Secret Service is
    // reachable, hence the hint.
    void SetUp() override { ASSERT_TRUE(host.tokens.clear().ok()) << "run under scripts/with-keyring"; }
};

} // namespace

TEST_F(SessionFixture, PlainTokenMovesIntoTheKeychainAndSurvivesARestart)
{
    // Building a session moves the legacy plain token into the keychain: it is returned and
    // deleted from plain storage. A fresh Host on the same keyring still yields it as a bearer
    // header.
    ASSERT_TRUE(storage.set(ServiceSession::LEGACY_TOKEN_KEY, QStringLiteral("legacy-token")).ok());
    {
        ServiceSession session(&host.bridge, storage);
        EXPECT_EQ(session.getAccessToken(), QStringLiteral("legacy-token"));
        EXPECT_EQ(storage.get(ServiceSession::LEGACY_TOKEN_KEY), std::nullopt);
    }
    Host restarted{keyring};
    ServiceSession session(&restarted.bridge, storage);
    EXPECT_EQ(session.getAccessToken(), QStringLiteral("legacy-token"));
    const HttpHeaders expected{{"Authorization", "Bearer legacy-token"}};
    EXPECT_EQ(session.authHeaders(), expected);
}

TEST_F(SessionFixture, SignInAndSignOutReachTheKeychain)
{
    ServiceSession session(&host.bridge, storage);
    EXPECT_EQ(session.getAccessToken(), std::nullopt);
    EXPECT_TRUE(session.authHeaders().isEmpty());

    session.setAccessToken(QStringLiteral("fresh"));
    EXPECT_EQ(*host.tokens.load(), QStringLiteral("fresh"));
    EXPECT_EQ(ServiceSession(&host.bridge, storage).getAccessToken(), QStringLiteral("fresh"));

    int expired = 0;
    // expireSession clears the token before it calls the handler. A second expiry with no token
    // left does not call it again, so the count stays at 1.
    session.setSessionExpiredHandler([&] {
        ++expired;
        EXPECT_EQ(session.getAccessToken(), std::nullopt) << "the token is gone before the handler runs";
    });
    session.expireSession();
    session.expireSession();
    EXPECT_EQ(expired, 1);
    EXPECT_EQ(*host.tokens.load(), std::nullopt);
    EXPECT_EQ(ServiceSession(&host.bridge, storage).getAccessToken(), std::nullopt);
}

TEST(ServiceSessionWithoutKeychain, PlainTokenIsKeptWhenTheKeychainCannotTakeIt)
{
    // With the keyring unavailable, the plain copy stays in storage, as the only copy left, and
    // the session still returns it.
    auto broken = std::make_shared<test::MemoryKeyringStore>();
    broken->unavailable = QStringLiteral("no keychain");
    Host host{broken};
    MemoryKeyValueStorage storage;
    ASSERT_TRUE(storage.set(ServiceSession::LEGACY_TOKEN_KEY, QStringLiteral("only-copy")).ok());

    ServiceSession session(&host.bridge, storage);
    EXPECT_EQ(session.getAccessToken(), QStringLiteral("only-copy"));
    EXPECT_EQ(storage.get(ServiceSession::LEGACY_TOKEN_KEY), QStringLiteral("only-copy"));
}
