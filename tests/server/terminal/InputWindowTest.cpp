// How much typed input may go out: bounded in flight against servers that answer a backlog with one huge
// packet, but never stuck behind a server that waits for more before it acknowledges.
#include "terminal/InputWindow.h"

#include <gtest/gtest.h>

using brivane::server::terminal::InputWindow;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t Window = 2048 * KiB; // what OpenSSH grants a session channel

TEST(InputWindowTest, inputInFlightStaysBoundedWhileTheServerAcknowledges)
{
    InputWindow input;
    const auto t0 = InputWindow::Clock::now();
    EXPECT_EQ(input.allowance(Window, t0), InputWindow::maxInFlight);
    EXPECT_EQ(input.allowance(Window - 100 * KiB, t0), 28 * KiB); // 100 KiB out, unacknowledged
    EXPECT_EQ(input.allowance(Window - 128 * KiB, t0), 0u);
    EXPECT_EQ(input.allowance(Window - 128 * KiB, t0 + 500ms), 0u);
    EXPECT_EQ(input.allowance(Window - 32 * KiB, t0 + 600ms), 96 * KiB); // an adjust for 96 KiB came
    EXPECT_EQ(input.allowance(Window, t0 + 700ms), InputWindow::maxInFlight);
    EXPECT_TRUE(input.bounded());
}

TEST(InputWindowTest, aServerThatNeverAcknowledgesInTimeLiftsTheBound)
{
    InputWindow input;
    const auto t0 = InputWindow::Clock::now();
    input.allowance(Window, t0);
    const std::size_t held = Window - 128 * KiB;
    EXPECT_EQ(input.allowance(held, t0), 0u);
    EXPECT_EQ(input.allowance(held, t0 + 999ms), 0u);
    // A small adjust shows the server is alive: its room goes out, and the wait starts over.
    EXPECT_EQ(input.allowance(held + 1, t0 + 999ms), 1u);
    EXPECT_EQ(input.allowance(held, t0 + 1500ms), 0u);
    EXPECT_EQ(input.allowance(held, t0 + 2400ms), 0u);
    EXPECT_EQ(input.allowance(held, t0 + 2500ms), held);
    EXPECT_FALSE(input.bounded());
    EXPECT_EQ(input.allowance(Window - 1900 * KiB, t0 + 2100ms), Window - 1900 * KiB);
}

TEST(InputWindowTest, aSmallWindowIsTheOnlyLimit)
{
    InputWindow input;
    const auto t0 = InputWindow::Clock::now();
    EXPECT_EQ(input.allowance(24 * KiB, t0), 24 * KiB);
    EXPECT_EQ(input.allowance(0, t0), 0u);
    EXPECT_EQ(input.allowance(24 * KiB, t0 + 10s), 24 * KiB);
    EXPECT_TRUE(input.bounded());
}

} // namespace
