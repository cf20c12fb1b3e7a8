#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace brivane::server::terminal {

// One thread that runs each task once its time has come, for the time limits of things that otherwise
// only react to events (a socket that never says a word). Tasks must be short and must not block; a task
// still waiting at destruction is dropped without running.
class Deadlines
{
public:
    Deadlines();
    ~Deadlines();
    Deadlines(const Deadlines &) = delete;
    Deadlines &operator=(const Deadlines &) = delete;

    void after(std::chrono::milliseconds delay, std::function<void()> task);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread; // last: starts once the rest exists
};

} // namespace brivane::server::terminal
