/*
 * Tests PasswordWork, a fixed pool of threads with a bounded waiting queue. submit refuses once
 * running and waiting slots are full. submitAnswer runs a producer on the pool and hands its
 * HttpResponse to a callback, turning a throw into a 500.
 */
#include "auth/PasswordWork.h"

#include "http/Envelope.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

using namespace brivane::server;

namespace {

TEST(PasswordWorkTest, takesAsManyAsRunPlusWaitAndRefusesTheRest)
{
    // One thread and one waiting slot: two blocked tasks fill both. The second task to finish sets
    // bothDone, so the final submit runs only after the slots are free.
    PasswordWork work({.threads = 1, .maxWaiting = 1});
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> bothDone;
    std::atomic<int> done {0};
    const auto task = [&] {
        released.wait();
        if (++done == 2)
            bothDone.set_value();
    };
    ASSERT_TRUE(work.submit(task)) << "one runs";
    EXPECT_TRUE(work.submit(task)) << "one waits";
    EXPECT_FALSE(work.submit(task)) << "no room for a third";
    release.set_value();
    bothDone.get_future().wait();
    EXPECT_TRUE(work.submit([] {})) << "room again";
}

TEST(PasswordWorkTest, anIdleThreadTakesWorkEvenWithNoRoomToWait)
{
    // A waiting limit of zero still accepts work that an idle thread can start at once.
    PasswordWork work({.threads = 1, .maxWaiting = 0});
    std::promise<int> answered;
    ASSERT_TRUE(work.submit([&] { answered.set_value(7); }));
    EXPECT_EQ(answered.get_future().get(), 7);
}

TEST(PasswordWorkTest, anAnswerThatThrowsIsA500)
{
    PasswordWork work({.threads = 1, .maxWaiting = 1});
    std::promise<HttpResponse> answered;
    ASSERT_TRUE(work.submitAnswer([]() -> HttpResponse { throw std::runtime_error("boom"); },
                                  [&](HttpResponse response) { answered.set_value(std::move(response)); }));
    EXPECT_EQ(answered.get_future().get().status, 500);
}

} // namespace
