#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace brivane::server::ssh {

// A value handed from a link's thread to a thread that waits for it. When the work is dropped before it
// ran (the link closed), the waiter wakes up with nothing.
template<typename T> class Completion
{
public:
    void set(T value)
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        m_value = std::move(value);
        m_finished = true;
        m_changed.notify_all();
    }

    void abandon()
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_changed.notify_all();
    }

    std::optional<T> wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_finished; });
        return std::move(m_value);
    }

    // Nothing when the time ran out as well.
    std::optional<T> waitFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, timeout, [this] { return m_finished; }))
            return std::nullopt;
        return std::move(m_value);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_finished = false;
    std::optional<T> m_value;
};

// Travels with a posted task: if the task is destroyed without having set a value, the waiter is released.
template<typename T> class CompletionGuard
{
public:
    explicit CompletionGuard(std::shared_ptr<Completion<T>> completion) : m_completion(std::move(completion))
    {
    }
    ~CompletionGuard() { m_completion->abandon(); }
    CompletionGuard(const CompletionGuard &) = delete;
    CompletionGuard &operator=(const CompletionGuard &) = delete;

    void set(T value) { m_completion->set(std::move(value)); }

private:
    std::shared_ptr<Completion<T>> m_completion;
};

} // namespace brivane::server::ssh
