#include "ssh/HostKeyTrust.h"

#include "ssh/MemoryHostKeyStore.h"

#include <gtest/gtest.h>

using namespace brivane::server::ssh;

namespace {

const std::string keyA = "SHA256:AAAAoldkeyoldkeyoldkeyoldkeyoldkeyoldkeyold";
const std::string keyB = "SHA256:BBBBnewkeynewkeynewkeynewkeynewkeynewkeynew";

// Refuses to record anything, like a database that is down.
class ReadOnlyStore final : public HostKeyStore
{
public:
    std::optional<std::string> trustedFingerprint(const HostKeyId &) const override { return std::nullopt; }
    bool trust(const HostKeyId &, const std::string &) override { return false; }
};

TEST(HostKeyTrustTest, DecidesByWhatIsKnownAndTheStrictFlag)
{
    struct Case
    {
        const char *name;
        std::optional<std::string> known;
        std::string offered;
        bool strict;
        bool accepted;
        HostKeyEvent event;
        std::string trustedAfter;
    };
    const Case cases[] = {
        {"strict, first use", std::nullopt, keyA, true, true, HostKeyEvent::TrustedNew, keyA},
        {"strict, same key", keyA, keyA, true, true, HostKeyEvent::Matched, keyA},
        {"strict, changed key", keyA, keyB, true, false, HostKeyEvent::Changed, keyA},
        {"lenient, first use", std::nullopt, keyA, false, true, HostKeyEvent::TrustedNew, keyA},
        {"lenient, same key", keyA, keyA, false, true, HostKeyEvent::Matched, keyA},
        {"lenient, changed key", keyA, keyB, false, true, HostKeyEvent::Changed, keyA},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryHostKeyStore store;
        const HostKeyId id {"user-1", "10.0.0.1", 22};
        if (c.known)
            store.trust(id, *c.known);

        const auto verdict = HostKeyTrust(store, "user-1").verify("10.0.0.1", 22, c.offered, c.strict);

        ASSERT_EQ(verdict.ok(), c.accepted);
        const HostKeySeen seen =
            c.accepted ? verdict.value() : verdict.error().hostKey.value_or(HostKeySeen {});
        EXPECT_EQ(seen.fingerprint, c.offered);
        EXPECT_EQ(seen.event, c.event);
        if (!c.accepted) {
            EXPECT_EQ(verdict.error().code, make_error_code(SshErrc::HostKeyChanged));
            EXPECT_EQ(verdict.error().message, "Host key for 10.0.0.1:22 has changed; refusing to connect");
        }
        EXPECT_EQ(store.trustedFingerprint(id), c.trustedAfter);
    }
}

TEST(HostKeyTrustTest, KeysAreTrustedPerUserHostAndPort)
{
    MemoryHostKeyStore store;
    ASSERT_TRUE(HostKeyTrust(store, "alice").verify("Example.COM", 22, keyA, true));

    EXPECT_TRUE(HostKeyTrust(store, "bob").verify("example.com", 22, keyB, true))
        << "another user's first use";
    EXPECT_TRUE(HostKeyTrust(store, "alice").verify("example.com", 2222, keyB, true)) << "another port";
    EXPECT_FALSE(HostKeyTrust(store, "alice").verify("example.com", 22, keyB, true))
        << "host names ignore case";
    EXPECT_EQ(store.trustedFingerprint({"alice", "example.com", 22}), keyA);
    EXPECT_EQ(store.trustedFingerprint({"bob", "example.com", 22}), keyB);
}

TEST(HostKeyTrustTest, StrictCheckFailsWhenTheKeyCannotBeRecorded)
{
    ReadOnlyStore store;
    const auto strict = HostKeyTrust(store, "alice").verify("fe80::1", 22, keyA, true);
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error().code, make_error_code(SshErrc::HostKeyNotRecorded));
    EXPECT_EQ(strict.error().message, "The host key of [fe80::1]:22 could not be recorded");

    EXPECT_TRUE(HostKeyTrust(store, "alice").verify("fe80::1", 22, keyA, false));
}

} // namespace
