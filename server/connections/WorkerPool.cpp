/*
 * Runs jobs on a fixed set of threads from one bounded queue and also tracks a share per user. A
 * user's job is queued while fewer than perUserLimit of theirs are in flight. Beyond that it is
 * refused, or parked in the user's waiting list when the caller chose Wait. A share is released
 * either from inside the task through leaveShare or by run() once the task ends. In both cases
 * finishedLocked moves the user's next waiting job onto the queue.
 */
#include "WorkerPool.h"

#include "core/Log.h"

#include <exception>

namespace brivane::server {

namespace {

// The job a pool thread runs now, for leaveShare().
thread_local WorkerPool *t_pool = nullptr;
// Points into the running Job's owner string; leaveShare empties it to mark the share as already
// returned.
thread_local std::string *t_owner = nullptr;

} // namespace

WorkerPool::WorkerPool(std::size_t threads, std::size_t maxQueued, std::size_t perUserLimit)
    : m_maxQueued(maxQueued), m_perUserLimit(perUserLimit)
{
    for (std::size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool()
{
    // Queued and waiting jobs are swapped out under the lock and destroyed after it is released,
    // so their captured state is torn down without the mutex held. Running jobs finish before the
    // join.
    std::deque<Job> dropped;
    std::map<std::string, UserShare> droppedWaiting;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_queue);
        droppedWaiting.swap(m_users);
    }
    m_wake.notify_all();
    dropped.clear();
    droppedWaiting.clear();
    for (std::thread &thread : m_threads)
        thread.join();
}

bool WorkerPool::submit(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        // Unowned jobs count against the shared queue only, not against any user's share.
        if (m_stopping || m_queue.size() >= m_maxQueued)
            return false;
        m_queue.push_back(Job {{}, std::move(task)});
    }
    m_wake.notify_one();
    return true;
}

WorkerPool::Admission WorkerPool::submit(const std::string &userId, Overflow overflow,
                                         std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return Admission::PoolFull;
        UserShare &share = m_users[userId];
        // A limit of 0 means no per-user cap. A non-empty waiting list also counts as taken, so
        // new jobs cannot overtake parked ones. For example, with a limit of 4 and 4 in flight,
        // Refuse returns UserAtLimit.
        const bool shareTaken =
            m_perUserLimit > 0 && (share.inFlight >= m_perUserLimit || !share.waiting.empty());
        if (shareTaken) {
            if (overflow == Overflow::Refuse || share.waiting.size() >= MaxWaitingPerUser)
                return Admission::UserAtLimit;
            share.waiting.push_back(std::move(task));
            return Admission::Waiting;
        }
        if (m_queue.size() >= m_maxQueued) {
            // Drops the entry that m_users[userId] just created when the user has nothing else
            // going on.
            if (share.inFlight == 0)
                m_users.erase(userId);
            return Admission::PoolFull;
        }
        ++share.inFlight;
        m_queue.push_back(Job {userId, std::move(task)});
    }
    m_wake.notify_one();
    return Admission::Accepted;
}

void WorkerPool::setPerUserLimit(std::size_t limit)
{
    std::lock_guard lock(m_mutex);
    m_perUserLimit = limit;
}

std::size_t WorkerPool::perUserLimit() const
{
    std::lock_guard lock(m_mutex);
    return m_perUserLimit;
}

void WorkerPool::leaveShare()
{
    // Does nothing off a pool thread, for an unowned job, or on a second call for the same job.
    if (!t_pool || !t_owner || t_owner->empty())
        return;
    std::lock_guard lock(t_pool->m_mutex);
    t_pool->finishedLocked(*t_owner);
    t_owner->clear();
}

void WorkerPool::finishedLocked(const std::string &owner)
{
    const auto found = m_users.find(owner);
    // The entry is missing after the destructor swapped m_users away, so late releases are
    // ignored.
    if (found == m_users.end())
        return;
    UserShare &share = found->second;
    --share.inFlight;
    // A waiting job takes the place of the one that ended, even when the shared queue is full: it was
    // promised a turn, and the user's share keeps the queue bounded anyway.
    if (!share.waiting.empty() && !m_stopping) {
        ++share.inFlight;
        m_queue.push_back(Job {owner, std::move(share.waiting.front())});
        share.waiting.pop_front();
        m_wake.notify_one();
    }
    if (share.inFlight == 0 && share.waiting.empty())
        m_users.erase(found);
}

void WorkerPool::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Reached only with m_stopping set and nothing left to do, which ends this thread.
            if (m_queue.empty())
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        t_pool = this;
        t_owner = &job.owner;
        try {
            job.task();
        } catch (const std::exception &error) {
            log::error("worker_exception", {{"what", error.what()}});
        } catch (...) {
            log::error("worker_exception", {});
        }
        t_pool = nullptr;
        t_owner = nullptr;
        // Whatever the task holds goes before the next job of its user starts.
        job.task = nullptr;
        // An owner emptied by leaveShare has already been released, so nothing is decremented
        // twice.
        if (!job.owner.empty()) {
            std::lock_guard lock(m_mutex);
            finishedLocked(job.owner);
        }
    }
}

} // namespace brivane::server
