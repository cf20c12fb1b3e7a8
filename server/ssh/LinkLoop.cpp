#include "ssh/LinkLoop.h"

#include <libssh/server.h> // ssh_send_keepalive, which works for clients too
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

namespace brivane::server::ssh {

namespace {

constexpr int maxWaitMillis = 200;

int drainWakeFd(socket_t fd, int /*revents*/, void * /*userdata*/)
{
    eventfd_t value = 0;
    eventfd_read(fd, &value);
    return 0;
}

// A watched descriptor only has to end the wait; the watch that registered it does the reading.
int noteReady(socket_t /*fd*/, int /*revents*/, void * /*userdata*/)
{
    return 0;
}

} // namespace

LinkLoop::LinkLoop(SessionPtr session, std::chrono::seconds keepaliveInterval)
    : m_session(std::move(session)), m_keepaliveInterval(keepaliveInterval)
{
}

LinkLoop::~LinkLoop()
{
    // The thread holds a reference to the loop while it runs, so it has ended (or was detached) by now.
    if (m_thread.joinable())
        m_thread.detach();
}

bool LinkLoop::start()
{
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_event = ssh_event_new();
    if (m_wakeFd < 0 || !m_event || ssh_event_add_session(m_event, m_session.get()) != SSH_OK ||
        ssh_event_add_fd(m_event, m_wakeFd, POLLIN, drainWakeFd, nullptr) != SSH_OK) {
        closeSession();
        return false;
    }
    m_nextKeepalive = std::chrono::steady_clock::now() + m_keepaliveInterval;
    auto self = shared_from_this();
    m_thread = std::thread([self] {
        self->m_threadId.store(std::this_thread::get_id());
        self->run();
    });
    return true;
}

bool LinkLoop::post(LinkTask task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_tasks.push_back(std::move(task));
    }
    wake();
    return true;
}

WatchId LinkLoop::addWatch(LinkWatch watch)
{
    const WatchId id = m_nextWatchId.fetch_add(1);
    {
        std::lock_guard lock(m_mutex);
        if (!m_closed) {
            m_addedWatches.emplace_back(id, std::move(watch));
            watch = {};
        }
    }
    if (watch.onLinkClosed)
        watch.onLinkClosed();
    wake();
    return id;
}

void LinkLoop::removeWatch(WatchId id)
{
    // Queued as well when on the loop thread: the watch may still be waiting to be taken in.
    {
        std::lock_guard lock(m_mutex);
        m_removedWatches.push_back(id);
    }
    if (onLoopThread())
        m_watches.erase(id);
    else
        wake();
}

void LinkLoop::stop()
{
    m_stopping.store(true);
    wake();
}

void LinkLoop::join()
{
    std::call_once(m_joined, [this] {
        if (!m_thread.joinable())
            return;
        if (onLoopThread())
            m_thread.detach();
        else
            m_thread.join();
    });
}

void LinkLoop::keepUntilClosed(std::shared_ptr<void> dependent)
{
    std::lock_guard lock(m_mutex);
    m_dependents.push_back(std::move(dependent));
}

void LinkLoop::watchFd(int fd, short events)
{
    ssh_event_remove_fd(m_event, fd);
    ssh_event_add_fd(m_event, fd, events, noteReady, nullptr);
}

void LinkLoop::unwatchFd(int fd)
{
    ssh_event_remove_fd(m_event, fd);
}

void LinkLoop::markDead()
{
    m_alive.store(false);
    m_stopping.store(true);
}

void LinkLoop::run()
{
    for (;;) {
        takePending();
        runTasks();
        if (!m_stopping.load())
            runWatches();
        sendKeepaliveIfDue();
        checkConnection();
        if (m_stopping.load())
            break;
        ssh_event_dopoll(m_event, waitMillis());
        checkConnection();
    }
    closeSession();
    // A later thread may be given the same id; it must not pass for this loop's thread.
    m_threadId.store(std::thread::id());
}

void LinkLoop::takePending()
{
    std::vector<std::pair<WatchId, LinkWatch>> added;
    std::vector<WatchId> removed;
    {
        std::lock_guard lock(m_mutex);
        added.swap(m_addedWatches);
        removed.swap(m_removedWatches);
    }
    for (auto &[id, watch] : added)
        m_watches.emplace(id, std::make_shared<LinkWatch>(std::move(watch)));
    for (WatchId id : removed)
        m_watches.erase(id);
}

void LinkLoop::runTasks()
{
    std::vector<LinkTask> tasks;
    {
        std::lock_guard lock(m_mutex);
        tasks.swap(m_tasks);
    }
    for (auto &task : tasks) {
        task(m_session.get());
        task = nullptr; // release what the task captured before the next one runs
    }
}

void LinkLoop::runWatches()
{
    std::vector<WatchId> ids;
    ids.reserve(m_watches.size());
    for (const auto &entry : m_watches)
        ids.push_back(entry.first);
    for (WatchId id : ids) {
        const auto found = m_watches.find(id);
        if (found == m_watches.end())
            continue;
        // Held here so that a watch may remove itself while it runs.
        const std::shared_ptr<LinkWatch> watch = found->second;
        if (!watch->onActivity || !watch->onActivity(m_session.get()))
            m_watches.erase(id);
    }
}

void LinkLoop::sendKeepaliveIfDue()
{
    if (m_keepaliveInterval.count() <= 0 || m_stopping.load())
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextKeepalive)
        return;
    // A global request the server must answer (its answer is not needed); a broken connection shows in
    // checkConnection() right after.
    ssh_send_keepalive(m_session.get());
    m_nextKeepalive = now + m_keepaliveInterval;
}

void LinkLoop::checkConnection()
{
    // Either tells of a broken connection, depending on how it ended; both are cheap, no traffic.
    if (!ssh_is_connected(m_session.get()) ||
        (ssh_get_status(m_session.get()) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0)
        markDead();
}

int LinkLoop::waitMillis() const
{
    int wait = maxWaitMillis;
    if (m_keepaliveInterval.count() > 0) {
        const auto untilKeepalive = std::chrono::duration_cast<std::chrono::milliseconds>(
            m_nextKeepalive - std::chrono::steady_clock::now());
        wait = std::clamp(static_cast<int>(untilKeepalive.count()), 0, wait);
    }
    return wait;
}

void LinkLoop::closeSession()
{
    m_alive.store(false);
    std::vector<LinkTask> dropped;
    std::vector<std::shared_ptr<void>> dependents;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped.swap(m_tasks);
        dependents.swap(m_dependents);
    }
    takePending();
    dropped.clear();

    auto watches = std::move(m_watches);
    m_watches.clear();
    for (auto &[id, watch] : watches) {
        if (watch->onLinkClosed)
            watch->onLinkClosed();
    }
    watches.clear();

    if (m_event) {
        if (m_session)
            ssh_event_remove_session(m_event, m_session.get());
        if (m_wakeFd >= 0)
            ssh_event_remove_fd(m_event, m_wakeFd);
        ssh_event_free(m_event);
        m_event = nullptr;
    }
    m_session.reset();
    {
        std::lock_guard lock(m_mutex);
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
        m_wakeFd = -1;
    }
    // A jump host link goes only now: the session that tunnelled through it is gone.
    dependents.clear();
}

void LinkLoop::wake()
{
    // Under the lock: closeSession() closes the descriptor only after marking the loop closed.
    std::lock_guard lock(m_mutex);
    if (!m_closed && m_wakeFd >= 0)
        eventfd_write(m_wakeFd, 1);
}

} // namespace brivane::server::ssh
