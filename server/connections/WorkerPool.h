#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace brivane::server {

// A fixed number of threads for work that waits on the network (SSH connects and tests), so that the
// HTTP listener's threads never wait on it. The queue is bounded: when it is full, submit() refuses at once
// and the caller answers "busy" instead of letting requests pile up without end.
class WorkerPool
{
public:
    WorkerPool(std::size_t threads, std::size_t maxQueued);
    // Drops the work still queued and waits for the work already running.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // False when the queue is full or the pool is stopping; the task is then not run.
    bool submit(std::function<void()> task);

private:
    void run();

    std::size_t m_maxQueued;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace brivane::server
