/*
 * Tests RateFloor. It is built from a TransferFloor (bytes per second and window length) and a
 * clock function, and is told through moved() how many bytes each step moved. It returns an error
 * with code FILE_TRANSFER_TOO_SLOW once a whole window falls below the floor. The clock is a
 * lambda over a local time point that the test moves forward, so no real time passes.
 */
#include "files/TransferPace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brivane::server::files;
using namespace std::chrono_literals;

namespace {

TEST(TransferPaceTest, EndsATransferOnlyWhenAWholeWindowFellBelowTheFloor)
{
    struct Step
    {
        std::chrono::milliseconds after; // since the step before
        std::uint64_t bytes;
    };
    struct Case
    {
        const char *name;
        TransferFloor floor;
        std::vector<Step> steps;
        int failsAtStep; // -1: never
    };
    // In "trickling", 100 bytes arrive every 4 s. At index 1 only 8 s have passed, less than a
    // window, so nothing is judged. At index 2 it is 300 bytes over 12 s, or 25 per second, below
    // 1000, so it fails there.
    const Case cases[] = {
        {"steady above the floor", {1000, 10s}, {{5s, 6000}, {5s, 6000}, {5s, 6000}, {5s, 6000}}, -1},
        {"a long pause inside a fast window", {1000, 10s}, {{1s, 20000}, {8s, 0}, {1s, 1}}, -1},
        {"trickling", {1000, 10s}, {{4s, 100}, {4s, 100}, {4s, 100}}, 2},
        {"one byte after a long silence", {1000, 10s}, {{40s, 1}}, 0},
        // The window is judged by the whole time it took: 10000 bytes over 20 s is half the floor.
        {"a window stretched by a slow read", {1000, 10s}, {{9s, 9000}, {11s, 1000}}, 1},
        {"fast, then slow", {1000, 10s}, {{10s, 50000}, {5s, 10}, {5s, 10}}, 2},
        {"no floor", {0, 10s}, {{100s, 1}}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto now = std::chrono::steady_clock::time_point {};
        // The lambda reads now by reference, so each advance below is what the floor sees on its
        // next call.
        RateFloor floor(c.floor, [&] { return now; });
        int failedAt = -1;
        for (std::size_t i = 0; i < c.steps.size() && failedAt < 0; ++i) {
            now += c.steps[i].after;
            auto paced = floor.moved(c.steps[i].bytes);
            if (!paced) {
                failedAt = static_cast<int>(i);
                EXPECT_EQ(paced.error().code, "FILE_TRANSFER_TOO_SLOW");
                EXPECT_EQ(paced.error().message,
                          "The transfer was stopped: it moved fewer than " +
                              std::to_string(c.floor.bytesPerSecond) + " bytes per second over " +
                              std::to_string(c.floor.window.count()) + " seconds");
            }
        }
        // -1 means every step passed. The loop stops at the first failure, so later steps are
        // never fed.
        EXPECT_EQ(failedAt, c.failsAtStep);
    }
}

} // namespace
