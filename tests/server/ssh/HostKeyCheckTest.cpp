/*
 * Follows one real sshd whose host key is replaced, with each connect made through
 * SshLink::connect and a HostKeyTrust built from one in-memory store and a user name. The first
 * strict connect records the key for that user and reports TrustedNew, and the next reports
 * Matched. After the key is regenerated, a strict connect is refused with HostKeyChanged and the
 * stored key stays as it was. Trust is kept per user, and a lenient connect goes through, reports
 * Changed and stores nothing. The steps depend on what the store holds after the one before, so
 * their order matters.
 */
#include "SshTestSupport.h"
#include "ssh/MemoryHostKeyStore.h"
#include "ssh/SshLink.h"

#include <gtest/gtest.h>

using namespace brivane::server::ssh;
using namespace brivane::server::ssh::testing;
using brivane::test::TestSshd;

namespace {

SshResult<std::shared_ptr<SshLink>> connectAs(const std::string &user, HostKeyStore &store, SshTarget target)
{
    // The ConnectRequest carries no second value, and the store decides trust per user name.
    return SshLink::connect(ConnectRequest {std::move(target), std::nullopt}, HostKeyTrust(store, user));
}

// The whole story of one server whose host key is replaced, against a real sshd.
TEST(HostKeyCheckTest, TrustOnFirstUseThenRefuseAChangedKeyUnlessLenientWhichKeepsTheTrustedKey)
{
    TestSshd sshd;
    ASSERT_TRUE(sshd.running()) << sshd.error();
    MemoryHostKeyStore store;
    const HostKeyId alice {"alice", "127.0.0.1", sshd.port()};
    SshTarget strict = targetFor(sshd, Login::Ed25519Key);
    strict.strictHostKeyCheck = true;
    SshTarget lenient = strict;
    lenient.strictHostKeyCheck = false;

    auto first = connectAs("alice", store, strict);
    ASSERT_TRUE(first) << first.error().message;
    const std::string originalKey = sshd.hostKeyFingerprint();
    ASSERT_FALSE(originalKey.empty());
    EXPECT_EQ(store.trustedFingerprint(alice), originalKey) << "recorded in OpenSSH's SHA256 form";
    EXPECT_EQ(first.value()->hostKey().fingerprint, originalKey);
    EXPECT_EQ(first.value()->hostKey().event, HostKeyEvent::TrustedNew);
    first.value()->disconnect();

    auto again = connectAs("alice", store, strict);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again.value()->hostKey().event, HostKeyEvent::Matched);
    again.value()->disconnect();

    ASSERT_TRUE(sshd.regenerateHostKey()) << sshd.error();
    const std::string newKey = sshd.hostKeyFingerprint();
    ASSERT_NE(newKey, originalKey);

    // Counts "Accepted publickey" lines in the sshd log. An unchanged count around the refused
    // connect shows that no login was accepted.
    const auto logins = [&] {
        const std::string log = sshd.logText();
        std::size_t count = 0;
        for (auto at = log.find("Accepted publickey"); at != std::string::npos;
             at = log.find("Accepted publickey", at + 1))
            ++count;
        return count;
    };
    const std::size_t loginsBefore = logins();
    auto refused = connectAs("alice", store, strict);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, make_error_code(SshErrc::HostKeyChanged));
    EXPECT_EQ(refused.error().message,
              "Host key for 127.0.0.1:" + std::to_string(sshd.port()) + " has changed; refusing to connect");
    ASSERT_TRUE(refused.error().hostKey);
    EXPECT_EQ(refused.error().hostKey->fingerprint, newKey);
    EXPECT_EQ(refused.error().hostKey->event, HostKeyEvent::Changed);
    EXPECT_EQ(store.trustedFingerprint(alice), originalKey);
    // The refusal comes before any credential is offered to the changed host.
    EXPECT_EQ(logins(), loginsBefore);

    // Bob has no stored key for this host, so his strict connect counts as a first use.
    auto otherUser = connectAs("bob", store, strict);
    EXPECT_TRUE(otherUser) << "bob never trusted the old key";

    auto accepted = connectAs("alice", store, lenient);
    ASSERT_TRUE(accepted) << accepted.error().message;
    EXPECT_EQ(accepted.value()->hostKey().fingerprint, newKey);
    EXPECT_EQ(accepted.value()->hostKey().event, HostKeyEvent::Changed);
    // The lenient connect reports the new key but leaves the stored one in place, so the strict
    // connect after it is refused again.
    EXPECT_EQ(store.trustedFingerprint(alice), originalKey) << "accepted for that connect only";

    auto strictAgain = connectAs("alice", store, strict);
    EXPECT_FALSE(strictAgain) << "the key trusted before is still the trusted one";
}

} // namespace
