#pragma once

#include "core/Expected.h"
#include "http/Router.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace brivane::server {

inline constexpr const char *ServerBusy = "SERVER_BUSY";

struct PasswordWorkLimits
{
    std::size_t threads = 2;
    std::size_t maxWaiting = 16; // beyond those running
};

// The threads that check and hash passwords. Each check takes 64 MiB and a tenth of a second or more of a
// core, so it never runs on the HTTP listener's threads, and only a few run at once: the memory stays bounded
// and the listener keeps answering. The queue is bounded too; when it is full, submit() refuses at once and
// the caller answers "busy".
class PasswordWork
{
public:
    explicit PasswordWork(PasswordWorkLimits limits);
    // Drops the work still waiting and waits for the work already running.
    ~PasswordWork();
    PasswordWork(const PasswordWork &) = delete;
    PasswordWork &operator=(const PasswordWork &) = delete;

    // False when the queue is full; the task is then not run.
    bool submit(std::function<void()> task);
    // Runs `answer` on a password thread and hands its response to `respond` (a 500 envelope should it
    // throw). False, with `respond` not called, when the queue is full.
    bool submitAnswer(std::function<HttpResponse()> answer, Responder respond);

private:
    void run();

    std::size_t m_maxWaiting;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::size_t m_running = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

// The answer when submit() refused: a failure a person reads ("try again in a moment").
Failure passwordWorkBusy();

} // namespace brivane::server
