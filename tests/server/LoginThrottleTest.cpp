#include "auth/LoginThrottle.h"

#include <gtest/gtest.h>

using namespace brivane::server;
using namespace std::chrono_literals;

namespace {

const LoginThrottle::Clock::time_point Start {};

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

TEST(LoginThrottleTest, aSuccessClearsTheEmailButNotTheAddress)
{
    LoginThrottle throttle;
    for (int i = 0; i < 5; ++i)
        throttle.recordFailure("a@x", "10.0.0.1", Start);
    EXPECT_GT(throttle.waitBefore("a@x", "10.0.0.2", Start), 0s);
    EXPECT_EQ(throttle.waitBefore("b@x", "10.0.0.1", Start), 0s) << "another e-mail from the same address";
    throttle.recordSuccess("a@x");
    EXPECT_EQ(throttle.waitBefore("a@x", "10.0.0.1", Start), 0s);

    // One address trying many e-mails is slowed down after twenty failures.
    for (int i = 0; i < 15; ++i)
        throttle.recordFailure("user" + std::to_string(i) + "@x", "10.0.0.1", Start);
    EXPECT_GT(throttle.waitBefore("fresh@x", "10.0.0.1", Start), 0s);
    EXPECT_EQ(throttle.waitBefore("fresh@x", "10.0.0.9", Start), 0s);
}

TEST(LoginThrottleTest, failuresAreForgottenAfterAnHourOfQuiet)
{
    for (const auto quiet : {59min, 60min}) {
        LoginThrottle throttle;
        for (int i = 0; i < 12; ++i)
            throttle.recordFailure("a@x", "10.0.0.1", Start);
        throttle.recordFailure("a@x", "10.0.0.1", Start + quiet);
        const bool remembered = quiet < 60min;
        EXPECT_EQ(throttle.waitBefore("a@x", "10.0.0.1", Start + quiet) > 0s, remembered) << quiet.count();
    }
}

} // namespace
