#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brivane::server {

// A fixed number of threads for work that waits on the network (SSH connects and tests), so that the
// HTTP listener's threads never wait on it. The queue is bounded: when it is full, submit() refuses at once
// and the caller answers "busy" instead of letting requests pile up without end.
//
// Work submitted for a user counts against that user's share of the pool: at most perUserLimit() of their
// jobs are queued or running at once, so that one user cannot fill the threads and the queue that everybody
// shares. A job beyond the share is either refused or waits in the user's own queue (first in, first out)
// until one of their jobs ends.
class WorkerPool
{
public:
    enum class Overflow {
        Refuse, // beyond the user's share: refused
        Wait, // beyond the user's share: waits its turn in the user's queue
    };
    enum class Admission {
        Accepted, // queued for a thread
        Waiting, // in the user's queue, behind the user's other jobs
        PoolFull, // the shared queue is full, or the pool is stopping
        UserAtLimit, // the user's share is taken (Refuse), or the user's queue is full (Wait)
    };

    // How many jobs may wait in one user's queue.
    static constexpr std::size_t MaxWaitingPerUser = 1000;

    // perUserLimit 0: no share per user.
    WorkerPool(std::size_t threads, std::size_t maxQueued, std::size_t perUserLimit = 0);
    // Drops the work still queued and waits for the work already running.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // Work of nobody in particular. False when the queue is full or the pool is stopping; the task is then
    // not run.
    bool submit(std::function<void()> task);
    // Work of `userId`; the task runs only when the answer is Accepted or Waiting.
    Admission submit(const std::string &userId, Overflow overflow, std::function<void()> task);

    // Called from a running job: gives its user's share back now instead of when the job returns. A job
    // calls it just before it answers, so that the user's next request, sent as soon as the answer arrives,
    // finds the share free. Does nothing elsewhere, or when called again.
    static void leaveShare();

    // Jobs of one user queued or running at once; 0 for no limit. Applies to jobs submitted from now on.
    void setPerUserLimit(std::size_t limit);
    std::size_t perUserLimit() const;

private:
    struct Job
    {
        std::string owner; // "" for nobody's
        std::function<void()> task;
    };
    struct UserShare
    {
        std::size_t inFlight = 0;
        std::deque<std::function<void()>> waiting;
    };

    void run();
    // With m_mutex held: one of the owner's jobs ended; the next one they have waiting takes its place.
    void finishedLocked(const std::string &owner);

    std::size_t m_maxQueued;
    std::size_t m_perUserLimit;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    std::map<std::string, UserShare> m_users;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace brivane::server
