/*
 * Runs delayed tasks on one background thread: after() files each task under its due time in a
 * time-ordered map and wakes the thread, which sleeps until the earliest task is due, runs it with
 * the lock released and loops until the destructor sets the stop flag.
 */
#include "terminal/Deadlines.h"

#include "core/Log.h"

#include <exception>

namespace brivane::server::terminal {

Deadlines::Deadlines() : m_thread([this] { run(); })
{
}

Deadlines::~Deadlines()
{
    // Pending tasks are moved out under the lock but destroyed only when the destructor returns,
    // after the thread has stopped, so what they captured never goes away while the lock is held.
    decltype(m_tasks) dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_tasks);
    }
    m_changed.notify_all();
    m_thread.join();
}

void Deadlines::after(std::chrono::milliseconds delay, std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        // Tasks due at the same instant stay in the multimap in the order they were added, so they
        // run in that order.
        m_tasks.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
    }
    m_changed.notify_all();
}

void Deadlines::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_tasks.empty()) {
            m_changed.wait(lock);
            continue;
        }
        const auto first = m_tasks.begin();
        if (first->first > std::chrono::steady_clock::now()) {
            // Wakes early when after() adds a task that may be due sooner, or when the destructor
            // stops the loop; the loop then checks again from the top.
            m_changed.wait_until(lock, first->first);
            continue;
        }
        std::function<void()> task = std::move(first->second);
        m_tasks.erase(first);
        // Unlocked while the task runs so that the task may call after() itself without
        // deadlocking.
        lock.unlock();
        try {
            task();
        } catch (const std::exception &error) {
            log::error("deadline_task_exception", {{"what", error.what()}});
        } catch (...) {
            log::error("deadline_task_exception", {});
        }
        task = nullptr; // what it captured goes before the lock is taken again
        lock.lock();
    }
}

} // namespace brivane::server::terminal
