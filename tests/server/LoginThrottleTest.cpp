/*
 * Unit tests for LoginThrottle and ThrottleTable, driven entirely by explicit time points offset
 * from Start, so no real time passes. Before an attempt, waitBefore says how long a caller must
 * wait. recordFailure and recordSuccess report outcomes, and sign-ups use waitBeforeSignUp and
 * recordSignUp. ThrottleTable is a bounded per-key counter, tested here for what it evicts when
 * full.
 */
#include "auth/LoginThrottle.h"

#include "auth/ThrottleTable.h"

#include <gtest/gtest.h>

using namespace brivane::server;
using namespace std::chrono_literals;

namespace {

// A default-constructed time point is the clock's epoch; every instant below is an offset from it.
const LoginThrottle::Clock::time_point Start {};

// Records `times` failures, all at the same instant `at`.
void fail(LoginThrottle &throttle, const std::string &email, const std::string &address, int times,
          LoginThrottle::Clock::time_point at = Start)
{
    for (int i = 0; i < times; ++i)
        throttle.recordFailure(email, address, at);
}

// Five failures are free; each later one doubles the wait from 1 s. The eleventh doubling, 1024 s,
// exceeds the 900 s cap, so it and every later wait are 900 s. Asking 1 s before expiry returns 1
// s, showing the wait counts down from the latest failure.
TEST(LoginThrottleTest, waitsDoubleAfterTheFreeFailuresAndEndAtTheCap)
{
    LoginThrottle throttle;
    auto now = Start;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(throttle.waitBefore("a@x", "10.0.0.1", now), 0s) << i;
        throttle.recordFailure("a@x", "10.0.0.1", now);
    }
    // After the fifth failure 1 s, then 2 s, 4 s, … up to 15 minutes.
    for (const auto expected : {1s, 2s, 4s, 8s, 16s, 32s, 64s, 128s, 256s, 512s, 900s, 900s}) {
        EXPECT_EQ(throttle.waitBefore("a@x", "10.0.0.1", now), expected);
        EXPECT_EQ(throttle.waitBefore("a@x", "10.0.0.1", now + expected - 1s), 1s);
        now += expected;
        EXPECT_EQ(throttle.waitBefore("a@x", "10.0.0.1", now), 0s);
        throttle.recordFailure("a@x", "10.0.0.1", now);
    }
}

// Each listed pair gets five failures; waits says whether the next attempt by email from address
// must wait. IPv6 addresses group by /64, and an IPv4-mapped address counts as plain IPv4. One
// e-mail, or one address, alone triggers at twenty failures across four peers but not at fifteen
// across three.
TEST(LoginThrottleTest, failuresCountPerEmailAndAddressGroupWithWiderLimitsForEachAlone)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<std::string, std::string>> failures; // e-mail, address; five times each
        std::string email;
        std::string address;
        bool waits;
    };
    const std::vector<Case> cases {
        {"the same e-mail and address", {{"a@x", "10.0.0.1"}}, "a@x", "10.0.0.1", true},
        {"the same e-mail from another address", {{"a@x", "10.0.0.1"}}, "a@x", "10.0.0.2", false},
        {"another e-mail from the same address", {{"a@x", "10.0.0.1"}}, "b@x", "10.0.0.1", false},
        {"the same IPv6 /64", {{"a@x", "2001:db8:1:2::1"}}, "a@x", "2001:db8:1:2:ffff::9", true},
        {"another IPv6 /64", {{"a@x", "2001:db8:1:2::1"}}, "a@x", "2001:db8:1:3::1", false},
        {"an IPv4 address mapped into IPv6", {{"a@x", "192.0.2.7"}}, "a@x", "::ffff:192.0.2.7", true},
        {"one e-mail from four addresses: twenty failures",
         {{"a@x", "10.0.0.1"}, {"a@x", "10.0.0.2"}, {"a@x", "10.0.0.3"}, {"a@x", "10.0.0.4"}},
         "a@x",
         "10.0.0.9",
         true},
        {"one address trying four e-mails: twenty failures",
         {{"a@x", "10.0.0.1"}, {"b@x", "10.0.0.1"}, {"c@x", "10.0.0.1"}, {"d@x", "10.0.0.1"}},
         "e@x",
         "10.0.0.1",
         true},
        {"three addresses are not enough",
         {{"a@x", "10.0.0.1"}, {"a@x", "10.0.0.2"}, {"a@x", "10.0.0.3"}},
         "a@x",
         "10.0.0.9",
         false},
    };
    for (const Case &c : cases) {
        LoginThrottle throttle;
        for (const auto &[email, address] : c.failures)
            fail(throttle, email, address, 5);
        EXPECT_EQ(throttle.waitBefore(c.email, c.address, Start) > 0s, c.waits) << c.name;
    }
}

// One success from home marks that address, and its /64, as known for this e-mail. Afterwards, 250
// failures from 50 other IPv4 addresses hold back only unknown addresses.
TEST(LoginThrottleTest, guessesFromManyAddressesDoNotLockTheOwnerOutWhereTheySignedInBefore)
{
    const std::string home = "2001:db8:aa:1::7";
    LoginThrottle throttle;
    throttle.recordSuccess("owner@x", home, Start);
    fail(throttle, "owner@x", home, 2, Start + 1s); // the owner mistypes now and then
    for (int i = 0; i < 50; ++i)
        fail(throttle, "owner@x", "10.0." + std::to_string(i) + ".1", 5, Start + 1s);

    EXPECT_GT(throttle.waitBefore("owner@x", "10.9.9.9", Start + 2s), 0s) << "a new address waits";
    EXPECT_GT(throttle.waitBefore("owner@x", "10.0.3.1", Start + 2s), 0s) << "so does an attacker's";
    EXPECT_EQ(throttle.waitBefore("owner@x", home, Start + 2s), 0s) << "the owner's address does not";
    EXPECT_EQ(throttle.waitBefore("owner@x", "2001:db8:aa:1::99", Start + 2s), 0s) << "nor its /64";

    // Failing from the known address is still held back by that address's own count.
    fail(throttle, "owner@x", home, 3, Start + 3s);
    EXPECT_GT(throttle.waitBefore("owner@x", home, Start + 3s), 0s);
    // A success there clears it again, but not the wider count the attackers built up.
    throttle.recordSuccess("owner@x", home, Start + 4s);
    EXPECT_EQ(throttle.waitBefore("owner@x", home, Start + 4s), 0s);
    EXPECT_GT(throttle.waitBefore("owner@x", "10.9.9.9", Start + 4s), 0s);

    // Known is not forever.
    const auto later = Start + 24h * 31;
    // After 31 days the old failures are long forgotten and home is no longer known. These twenty
    // failures from four addresses alone make home wait too.
    for (int i = 0; i < 4; ++i)
        fail(throttle, "owner@x", "10.1." + std::to_string(i) + ".1", 5, later);
    EXPECT_GT(throttle.waitBefore("owner@x", home, later), 0s);
}

// Twelve failures, then one more after a gap. At 59 minutes the count continues and a wait is due.
// At exactly 60 minutes the twelve are dropped and one failure is below the free five.
TEST(LoginThrottleTest, failuresAreForgottenAfterAnHourOfQuiet)
{
    for (const auto quiet : {59min, 60min}) {
        LoginThrottle throttle;
        fail(throttle, "a@x", "10.0.0.1", 12);
        throttle.recordFailure("a@x", "10.0.0.1", Start + quiet);
        const bool remembered = quiet < 60min;
        EXPECT_EQ(throttle.waitBefore("a@x", "10.0.0.1", Start + quiet) > 0s, remembered) << quiet.count();
    }
}

// Six failures give 2 s: 1 s after the fifth, doubled by the sixth. A thousand keys with seven
// failures each flood a table of eight, yet the victim's holding key stays.
TEST(LoginThrottleTest, aFloodOfNewKeysDoesNotWipeAWaitThatIsHoldingAGuesserBack)
{
    LoginThrottleSettings settings;
    settings.maxKeys = 8;
    LoginThrottle throttle(settings);
    fail(throttle, "victim@x", "10.0.0.1", 6);
    ASSERT_EQ(throttle.waitBefore("victim@x", "10.0.0.1", Start), 2s);
    // Not even keys that count more than the victim's push it out.
    for (int i = 0; i < 1000; ++i)
        fail(throttle, "junk" + std::to_string(i) + "@x", "172.16." + std::to_string(i % 250) + ".1", 7);
    EXPECT_EQ(throttle.waitBefore("victim@x", "10.0.0.1", Start), 2s);
}

// Five sign-ups from one /64 pass freely and a sixth waits 30 s. One more sign-up doubles the wait
// to 60 s. Another /64 and signing in are untouched.
TEST(LoginThrottleTest, accountsCreatedFromOneAddressGroupAreSlowedDown)
{
    LoginThrottle throttle;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(throttle.waitBeforeSignUp("2001:db8::1", Start), 0s) << i;
        throttle.recordSignUp("2001:db8::" + std::to_string(i + 1), Start);
    }
    EXPECT_EQ(throttle.waitBeforeSignUp("2001:db8::77", Start), 30s);
    EXPECT_EQ(throttle.waitBeforeSignUp("2001:db8:0:1::1", Start), 0s) << "another /64";
    EXPECT_EQ(throttle.waitBefore("new@x", "2001:db8::77", Start), 0s) << "signing in is not held back";
    throttle.recordSignUp("2001:db8::1", Start + 30s);
    EXPECT_EQ(throttle.waitBeforeSignUp("2001:db8::1", Start + 30s), 60s);
}

// The table holds at most four keys, as size() confirms. Three records make "holding" carry a
// wait. When full, the key with the lowest count and the oldest record goes: "one, older" at Start
// before "one, newer" at Start + 1 s. "holding" survives two more newcomers.
TEST(ThrottleTableTest, aFullTableGivesUpTheKeysThatCarryLeastAndNeverOneThatHolds)
{
    ThrottleTable table({3, 1s, 60s, 1h}, 4);
    for (int i = 0; i < 3; ++i)
        table.record("holding", Start);
    table.record("two", Start);
    table.record("two", Start);
    table.record("one, older", Start);
    table.record("one, newer", Start + 1s);

    table.record("newcomer", Start + 2s);
    EXPECT_EQ(table.count("one, older"), 0);
    for (const char *kept : {"holding", "two", "one, newer", "newcomer"})
        EXPECT_GT(table.count(kept), 0) << kept;

    table.record("another", Start + 3s);
    table.record("and another", Start + 3s);
    EXPECT_EQ(table.count("holding"), 3);
    EXPECT_EQ(table.size(), 4u);

    // Keys quiet for longer than an hour go before any other.
    table.record("late", Start + 2h);
    EXPECT_EQ(table.count("holding"), 0);
}

// Both keys reach the threshold and hold, so nothing may be evicted. The newcomer is told to wait
// 5 s, and its record is dropped without touching the held counts. Once the hour of quiet has
// passed, room frees up.
TEST(ThrottleTableTest, whenEveryKeyHoldsNewKeysWaitUntilRoomFreesUp)
{
    ThrottleTable table({2, 5s, 60s, 1h}, 2);
    for (const char *key : {"a", "b"}) {
        table.record(key, Start);
        table.record(key, Start);
    }
    EXPECT_EQ(table.waitFor("c", Start), 5s);
    table.record("c", Start);
    EXPECT_EQ(table.count("c"), 0);
    EXPECT_EQ(table.count("a"), 2);
    EXPECT_EQ(table.waitFor("c", Start + 1h), 0s);
}

} // namespace
