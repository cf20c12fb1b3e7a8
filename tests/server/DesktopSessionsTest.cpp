/*
 * Unit tests of the desktop hand-off table and its PKCE helpers, run against an explicit clock so
 * that expiry is checked at exact instants. An entry is opened with a request id and an S256
 * challenge, completed once with a user id and the SHA-256 hex of a one-time code, and then
 * redeemed once with that code and the verifier whose challenge matches. Status reads Pending,
 * Ready or Expired, and an unknown id also reads Expired. The tests also pin the limits: three
 * wrong redemptions, five minutes after completion, and eviction when the table is full.
 */
#include "web/DesktopSessions.h"

#include "core/Sodium.h"
#include "web/Pkce.h"

#include <gtest/gtest.h>

using namespace brivane::server;
using namespace std::chrono_literals;

namespace {

// A default time_point, the clock's epoch; every test adds offsets to it, so only the differences
// between instants matter.
const DesktopSessions::Clock::time_point Start {};

// RFC 7636, appendix B.
const std::string Verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
// 43 characters: the 32 bytes of a SHA-256 digest in base64url without padding.
const std::string Challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
// Well formed, at 43 characters or more, but its S256 challenge is not Challenge, so it stands for
// a valid-looking verifier that does not belong to the entry.
const std::string OtherVerifier = "an-attackers-own-verifier-of-at-least-43-chars";
// The table is given only sha256Hex(Code) when an entry is completed, and redeem receives the
// plain code and hashes it to compare.
const std::string Code = "one-time-code";

TEST(DesktopSessionsTest, theChallengeIsTheUrlSafeBase64OfTheVerifiersSha256)
{
    EXPECT_EQ(s256Challenge(Verifier), Challenge);
    EXPECT_TRUE(isWellFormedChallenge(Challenge));
    // Each fails one rule: 42 characters, 44 characters, a padding '=' in place of the last
    // character, the non-url-safe '+', and the empty string.
    for (const std::string &bad : {Challenge.substr(1), Challenge + "A", Challenge.substr(1) + "=",
                                   Challenge.substr(1) + "+", std::string()})
        EXPECT_FALSE(isWellFormedChallenge(bad)) << bad;
    EXPECT_TRUE(isWellFormedVerifier(Verifier));
    // Dropping one character from the 43-character verifier leaves 42, below the minimum.
    EXPECT_FALSE(isWellFormedVerifier(Verifier.substr(1))) << "shorter than 43";
    // 129 characters is one over the longest verifier accepted.
    EXPECT_FALSE(isWellFormedVerifier(std::string(129, 'a')));
}

TEST(DesktopSessionsTest, aSignInIsRedeemedOnceWithItsCodeAndVerifier)
{
    DesktopSessions sessions;
    // An id never opened reads the same as a spent or timed-out one, so a status poll cannot tell
    // whether an id was ever used.
    EXPECT_EQ(sessions.status("request-1", Start), HandoffStatus::Expired) << "unknown";
    ASSERT_TRUE(sessions.open("request-1", Challenge, Start));
    // Opening again with the same challenge succeeds and keeps the entry pending.
    ASSERT_TRUE(sessions.open("request-1", Challenge, Start + 1s)) << "the page reloaded";
    EXPECT_EQ(sessions.status("request-1", Start + 1s), HandoffStatus::Pending);
    // Redeeming a pending entry fails and does not end it; the later redemption still works.
    EXPECT_FALSE(sessions.redeem("request-1", Code, Verifier, Start + 1s)) << "nobody signed in yet";

    ASSERT_TRUE(sessions.complete("request-1", Challenge, "user-1", sha256Hex(Code), Start + 2s));
    EXPECT_EQ(sessions.status("request-1", Start + 2s), HandoffStatus::Ready);
    // 4 min 59 s after completion, inside the five-minute window.
    EXPECT_EQ(sessions.redeem("request-1", Code, Verifier, Start + 2s + 4min + 59s), "user-1");
    // Start + 5 min is earlier than the previous redemption at Start + 5 min 1 s, so this fails
    // because the code is spent, not because time ran out.
    EXPECT_FALSE(sessions.redeem("request-1", Code, Verifier, Start + 5min)) << "a code is used once";
    EXPECT_EQ(sessions.status("request-1", Start + 5min), HandoffStatus::Expired);
}

TEST(DesktopSessionsTest, wrongTriesAndTimeEndAnEntry)
{
    struct Case
    {
        const char *name;
        // Each pair is one redemption attempt that must fail before the correct one is tried.
        std::vector<std::pair<std::string, std::string>> wrongTries; // code, verifier
        DesktopSessions::Clock::duration redeemedAfter;
        bool redeemed;
    };
    for (const Case &c : {
             // A wrong code with the right verifier and the right code with a wrong verifier each
             // count as one try. In the second case the third try pairs the right code with a
             // malformed verifier, and that counts too.
             Case {"two wrong tries are forgiven", {{"guess", Verifier}, {Code, OtherVerifier}}, 1s, true},
             Case {"three wrong tries end it",
                   {{"guess", Verifier}, {Code, OtherVerifier}, {Code, "short"}},
                   1s,
                   false},
             Case {"five minutes end it", {}, 5min, false},
         }) {
        SCOPED_TRACE(c.name);
        DesktopSessions sessions;
        // Entries are completed without a prior open, which the table accepts as well.
        ASSERT_TRUE(sessions.complete("request-1", Challenge, "user-1", sha256Hex(Code), Start));
        for (const auto &[code, verifier] : c.wrongTries)
            EXPECT_FALSE(sessions.redeem("request-1", code, verifier, Start));
        EXPECT_EQ(sessions.redeem("request-1", Code, Verifier, Start + c.redeemedAfter).has_value(),
                  c.redeemed);
    }
}

TEST(DesktopSessionsTest, theFirstSignInForARequestIdWins)
{
    DesktopSessions sessions;
    ASSERT_TRUE(sessions.open("request-1", Challenge, Start));
    // Once an id is bound to a challenge, opening it with a different one is refused, and so is
    // completing it with one.
    EXPECT_FALSE(sessions.open("request-1", s256Challenge(OtherVerifier), Start)) << "another challenge";
    EXPECT_FALSE(
        sessions.complete("request-1", s256Challenge(OtherVerifier), "mallory", sha256Hex("x"), Start));
    ASSERT_TRUE(sessions.complete("request-1", Challenge, "user-1", sha256Hex(Code), Start));
    // A completed entry is never completed again, so the first user stays bound to the id.
    EXPECT_FALSE(sessions.complete("request-1", Challenge, "user-2", sha256Hex("other"), Start));
    EXPECT_FALSE(sessions.open("request-1", Challenge, Start)) << "signed in already";
    EXPECT_EQ(sessions.redeem("request-1", Code, Verifier, Start), "user-1");
}

TEST(DesktopSessionsTest, aFullTableDropsTheEntryClosestToExpiry)
{
    // A table for two entries: the third open evicts request-1, opened first and so nearest to
    // expiry, while the two newer ones stay pending.
    DesktopSessions sessions(5min, 2);
    ASSERT_TRUE(sessions.open("request-1", Challenge, Start));
    ASSERT_TRUE(sessions.open("request-2", Challenge, Start + 1s));
    ASSERT_TRUE(sessions.open("request-3", Challenge, Start + 2s));
    EXPECT_EQ(sessions.status("request-1", Start + 3s), HandoffStatus::Expired);
    EXPECT_EQ(sessions.status("request-2", Start + 3s), HandoffStatus::Pending);
    EXPECT_EQ(sessions.status("request-3", Start + 3s), HandoffStatus::Pending);
}

TEST(DesktopSessionsTest, requestIdsAreCheckedForLengthAndCharacters)
{
    // Letters, digits, '-', '_' and '.' pass; "abc_DEF.123" shows that 11 characters are enough.
    // "short" (5) and 129 characters are out of range, and a space, '/' or '%' is rejected.
    for (const char *valid : {"6f1c2b8e-0d4a-4c3a-9e2f-1b2c3d4e5f60", "lx3k2p1a-0.4fzyyx1k", "abc_DEF.123"})
        EXPECT_TRUE(DesktopSessions::isValidRequestId(valid)) << valid;
    for (const std::string &invalid :
         {std::string("short"), std::string(129, 'a'), std::string("with space 123"),
          std::string("slash/in/the/id"), std::string("percent%41abc")})
        EXPECT_FALSE(DesktopSessions::isValidRequestId(invalid)) << invalid;
}

} // namespace
