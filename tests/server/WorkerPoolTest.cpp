// The worker pool's share per user: jobs beyond it are refused or wait in the user's own queue, in order,
// while other users' jobs go ahead.
#include "connections/WorkerPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using brivane::server::WorkerPool;
using Admission = WorkerPool::Admission;
using Overflow = WorkerPool::Overflow;

namespace {

// Jobs that hold their thread until released, and a record of the order they started in.
class Jobs
{
public:
    std::function<void()> job(std::string name)
    {
        return [this, name] {
            std::unique_lock lock(m_mutex);
            m_started.push_back(name);
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_released > 0; });
            --m_released;
        };
    }
    void releaseOne()
    {
        std::lock_guard lock(m_mutex);
        ++m_released;
        m_changed.notify_all();
    }
    // Waits until `count` jobs have started; gives their names in order.
    std::vector<std::string> started(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_started.size() >= count; });
        return m_started;
    }
    void releaseAll()
    {
        std::lock_guard lock(m_mutex);
        m_released = 1000000;
        m_changed.notify_all();
    }

    // Lets every job finish when a test ends, early or not, before the pool waits for its threads.
    struct ReleaseAtEnd
    {
        Jobs &jobs;
        ~ReleaseAtEnd() { jobs.releaseAll(); }
    };

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_started;
    int m_released = 0;
};

TEST(WorkerPoolTest, BeyondItsShareAUsersJobIsRefusedWhileAnotherUsersRuns)
{
    Jobs jobs;
    WorkerPool pool(4, 16, 2);
    Jobs::ReleaseAtEnd release {jobs};
    EXPECT_EQ(pool.submit("alice", Overflow::Refuse, jobs.job("a1")), Admission::Accepted);
    EXPECT_EQ(pool.submit("alice", Overflow::Refuse, jobs.job("a2")), Admission::Accepted);
    EXPECT_EQ(pool.submit("alice", Overflow::Refuse, jobs.job("a3")), Admission::UserAtLimit);
    EXPECT_EQ(pool.submit("bob", Overflow::Refuse, jobs.job("b1")), Admission::Accepted);
    EXPECT_EQ(jobs.started(3).size(), 3u);

    jobs.releaseOne();
    jobs.releaseOne(); // at least one of them is alice's
    // Once one of alice's jobs ended, she may submit again.
    bool accepted = false;
    for (int i = 0; i < 500 && !accepted; ++i) {
        accepted = pool.submit("alice", Overflow::Refuse, jobs.job("a4")) == Admission::Accepted;
        if (!accepted)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(accepted);
}

TEST(WorkerPoolTest, WaitingJobsRunInOrderNeverMoreThanTheShareAtOnce)
{
    Jobs jobs;
    WorkerPool pool(4, 16, 1);
    Jobs::ReleaseAtEnd release {jobs};
    EXPECT_EQ(pool.submit("alice", Overflow::Wait, jobs.job("a1")), Admission::Accepted);
    EXPECT_EQ(pool.submit("alice", Overflow::Wait, jobs.job("a2")), Admission::Waiting);
    EXPECT_EQ(pool.submit("alice", Overflow::Wait, jobs.job("a3")), Admission::Waiting);
    EXPECT_EQ(pool.submit("bob", Overflow::Wait, jobs.job("b1")), Admission::Accepted);
    ASSERT_EQ(jobs.started(2).size(), 2u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(jobs.started(2).size(), 2u) << "alice's second job waits although threads are free";

    for (int i = 0; i < 3; ++i)
        jobs.releaseOne();
    const auto order = jobs.started(4);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[2], "a2");
    EXPECT_EQ(order[3], "a3");
}

TEST(WorkerPoolTest, AFullSharedQueueRefusesEveryoneAsBusy)
{
    Jobs jobs;
    WorkerPool pool(1, 1, 4);
    Jobs::ReleaseAtEnd release {jobs};
    EXPECT_EQ(pool.submit("alice", Overflow::Wait, jobs.job("running")), Admission::Accepted);
    ASSERT_EQ(jobs.started(1).size(), 1u);
    EXPECT_EQ(pool.submit("bob", Overflow::Wait, jobs.job("queued")), Admission::Accepted);
    EXPECT_EQ(pool.submit("carol", Overflow::Wait, jobs.job("refused")), Admission::PoolFull);
    EXPECT_FALSE(pool.submit(jobs.job("nobody's")));
}

} // namespace
