/*
 * Tests AuditRepeatLimiter, which lets a set number of audit entries per key through in each
 * window. When a key is next let through, admit returns how many of its entries were held back
 * meanwhile, and withLeftOutCount appends that count to a message. Separate ceilings on entries
 * across all keys and on tracked keys can also hold entries back.
 */
#include "audit/AuditRepeatLimiter.h"

#include <gtest/gtest.h>

using namespace brivane::server;
using namespace std::chrono_literals;

namespace {

// The clock's zero point; only offsets from it matter.
const AuditRepeatLimiter::Clock::time_point Start {};

TEST(AuditRepeatLimiterTest, oneEntryPerKeyAndWindowAndTheNextOneTellsHowManyWereLeftOut)
{
    AuditRepeatLimiter limiter;
    EXPECT_EQ(limiter.admit("k", Start), 0u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(limiter.admit("k", Start + 1s * i), std::nullopt) << i;
    EXPECT_EQ(limiter.admit("other", Start + 10s), 0u) << "keys are limited apart";
    EXPECT_EQ(limiter.admit("k", Start + 59s), std::nullopt);
    // The window begun at 0 s ends at 60 s: the eight held-back calls, seven in the loop and one
    // at 59 s, are reported.
    EXPECT_EQ(limiter.admit("k", Start + 60s), 8u);
    // 121 s is past the window begun at 60 s, and nothing was held back in it.
    EXPECT_EQ(limiter.admit("k", Start + 121s), 0u);

    EXPECT_EQ(withLeftOutCount("too many failed sign-ins via api", 0), "too many failed sign-ins via api");
    EXPECT_EQ(withLeftOutCount("too many failed sign-ins via api", 8),
              "too many failed sign-ins via api (8 more like it were not logged)");
}

TEST(AuditRepeatLimiterTest, manyKeysTogetherStayUnderTheCeiling)
{
    AuditRepeatLimiter limiter({.window = 60s, .maxPerKey = 1, .maxInAll = 3, .maxKeys = 100});
    int written = 0;
    for (int i = 0; i < 50; ++i)
        written += limiter.admit("key" + std::to_string(i), Start + 1s).has_value();
    EXPECT_EQ(written, 3);
    // A key held back by the ceiling reports it once the next window lets it through.
    EXPECT_EQ(limiter.admit("key10", Start + 61s), 1u);
}

TEST(AuditRepeatLimiterTest, aFullKeyTableLeavesNewKeysOutUntilWindowsEnd)
{
    AuditRepeatLimiter limiter({.window = 60s, .maxPerKey = 1, .maxInAll = 1000, .maxKeys = 4});
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(limiter.admit("key" + std::to_string(i), Start));
    EXPECT_EQ(limiter.admit("new", Start + 1s), std::nullopt);
    // Once the window ends the table has room; the call refused for a full table is not counted,
    // so the report is 0.
    EXPECT_EQ(limiter.admit("new", Start + 60s), 0u);
}

} // namespace
