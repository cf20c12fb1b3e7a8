/*
 * Runs password tasks on a fixed set of threads fed by one mutex-guarded queue. submit() admits a
 * task only while running plus queued tasks stay below the thread count plus maxWaiting; run() on
 * each thread pops tasks and counts them in m_running while they execute. submitAnswer() wraps a
 * handler so its response, or a 500 envelope, reaches the responder. The destructor stops
 * admission, drops the queue and joins the threads.
 */
#include "PasswordWork.h"

#include "core/Log.h"
#include "http/Envelope.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace brivane::server {

PasswordWork::PasswordWork(PasswordWorkLimits limits) : m_maxWaiting(limits.maxWaiting)
{
    // At least one thread, so queued work always has a taker even with threads set to 0.
    const std::size_t threads = std::max<std::size_t>(limits.threads, 1);
    for (std::size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { run(); });
}

PasswordWork::~PasswordWork()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_queue);
    }
    m_wake.notify_all();
    // Dropped tasks are destroyed here, outside the lock, and their responders are never called.
    dropped.clear();
    for (std::thread &thread : m_threads)
        thread.join();
}

bool PasswordWork::submit(std::function<void()> task)
{
    {
        // Example: with 2 threads and maxWaiting 16, a task is refused once 2 run and 16 wait (18
        // in all).
        std::lock_guard lock(m_mutex);
        // Queued tasks that a free thread is about to take do not count as waiting.
        if (m_stopping || m_running + m_queue.size() >= m_threads.size() + m_maxWaiting)
            return false;
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
    return true;
}

bool PasswordWork::submitAnswer(std::function<HttpResponse()> answer, Responder respond)
{
    return submit([answer = std::move(answer), respond = std::move(respond)] {
        std::optional<HttpResponse> response;
        try {
            response = answer();
        } catch (const std::exception &error) {
            log::error("password_work_exception", {{"what", error.what()}});
        } catch (...) {
            log::error("password_work_exception", {});
        }
        respond(response ? std::move(*response)
                         : envelopeError(500, codes::InternalError, "Internal server error"));
    });
}

void PasswordWork::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // The queue is empty after the wait only when stopping, so a thread ends only once no
            // work is left.
            if (m_queue.empty())
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_running;
        }
        try {
            task();
        } catch (const std::exception &error) {
            log::error("password_work_exception", {{"what", error.what()}});
        } catch (...) {
            log::error("password_work_exception", {});
        }
        // The task and its captures are released before the lock is taken, while m_running still
        // counts it.
        task = nullptr;
        std::lock_guard lock(m_mutex);
        --m_running;
    }
}

Failure passwordWorkBusy()
{
    return failure(ServerBusy, "The server is busy checking other sign-ins; try again in a moment");
}

} // namespace brivane::server
