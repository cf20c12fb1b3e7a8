#pragma once

#include "ssh/LinkWatch.h"
#include "ssh/SessionSetup.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace brivane::server::ssh {

// The one thread that owns an SSH session. libssh sessions are not thread-safe, so every call on the
// session and on its channels happens here: posted tasks, watches, keep-alives. The loop sleeps in
// ssh_event_dopoll on the session's socket plus a wake-up descriptor, so incoming traffic is processed as it
// arrives, and notices a dead connection by itself.
class LinkLoop : public std::enable_shared_from_this<LinkLoop>
{
public:
    LinkLoop(SessionPtr session, std::chrono::seconds keepaliveInterval);
    ~LinkLoop();
    LinkLoop(const LinkLoop &) = delete;
    LinkLoop &operator=(const LinkLoop &) = delete;

    bool start();

    // Any thread. False when the loop has closed; the task is then dropped without running.
    bool post(LinkTask task);
    // Any thread. When the loop has already closed, the watch's onLinkClosed runs at once.
    WatchId addWatch(LinkWatch watch);
    void removeWatch(WatchId id);

    // Any thread, idempotent: the loop closes the session and ends.
    void stop();
    // Waits for the thread to end; on the loop's own thread it lets the thread finish on its own.
    void join();

    bool alive() const { return m_alive.load(); }
    bool onLoopThread() const { return std::this_thread::get_id() == m_threadId.load(); }

    // Kept until the session has been freed, then released on the loop thread (a jump host link).
    void keepUntilClosed(std::shared_ptr<void> dependent);

    // Loop thread only.
    ssh_session session() const { return m_session.get(); }
    void watchFd(int fd, short events);
    void unwatchFd(int fd);
    void markDead();

private:
    void run();
    void takePending();
    void runTasks();
    void runWatches();
    void sendKeepaliveIfDue();
    void checkConnection();
    void closeSession();
    int waitMillis() const;
    void wake();

    SessionPtr m_session;
    ssh_event m_event = nullptr;
    int m_wakeFd = -1;
    std::chrono::seconds m_keepaliveInterval;
    std::chrono::steady_clock::time_point m_nextKeepalive;

    std::atomic<bool> m_alive {true};
    std::atomic<bool> m_stopping {false};
    std::atomic<std::thread::id> m_threadId {};
    std::atomic<WatchId> m_nextWatchId {1};
    std::thread m_thread;
    std::once_flag m_joined;

    std::mutex m_mutex; // guards the fields below
    bool m_closed = false;
    std::vector<LinkTask> m_tasks;
    std::vector<std::pair<WatchId, LinkWatch>> m_addedWatches;
    std::vector<WatchId> m_removedWatches;
    std::vector<std::shared_ptr<void>> m_dependents;

    // Loop thread only.
    std::map<WatchId, std::shared_ptr<LinkWatch>> m_watches;
};

} // namespace brivane::server::ssh
