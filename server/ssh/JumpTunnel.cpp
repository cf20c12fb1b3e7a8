#include "ssh/JumpTunnel.h"

#include "ssh/Completion.h"
#include "ssh/SshTarget.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace brivane::server::ssh {

namespace {

constexpr std::size_t chunkSize = 32 * 1024;
// How much read from the channel may wait for the target session to take it; beyond it the channel is
// left unread, so the jump host's window closes and back-pressure reaches the target server.
constexpr std::size_t maxPendingToLocal = 256 * 1024;

class TunnelBridge : public std::enable_shared_from_this<TunnelBridge>
{
public:
    TunnelBridge(LinkLoop &loop, ssh_channel channel, int fd) : m_loop(loop), m_channel(channel), m_fd(fd) { }

    void attach()
    {
        auto self = shared_from_this();
        LinkWatch watch;
        watch.onActivity = [self](ssh_session) { return self->pump(); };
        watch.onLinkClosed = [self] { self->linkClosed(); };
        m_loop.addWatch(std::move(watch));
        updateEvents();
    }

private:
    bool pump()
    {
        if (!m_channel)
            return false;
        if (!channelToLocal() || !localToChannel())
            return shutDown();
        const bool remoteEnded = ssh_channel_is_eof(m_channel) ||
            (ssh_channel_is_closed(m_channel) && ssh_channel_poll(m_channel, 0) <= 0);
        if (remoteEnded && m_toLocal.empty())
            return shutDown();
        updateEvents();
        return true;
    }

    bool channelToLocal()
    {
        char buffer[chunkSize];
        while (m_toLocal.size() < maxPendingToLocal) {
            const int count = ssh_channel_read_nonblocking(m_channel, buffer, sizeof buffer, 0);
            if (count == SSH_ERROR)
                return false;
            if (count <= 0)
                break;
            m_toLocal.append(buffer, static_cast<std::size_t>(count));
        }
        while (!m_toLocal.empty()) {
            const ssize_t sent =
                ::send(m_fd, m_toLocal.data(), m_toLocal.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            m_toLocal.erase(0, static_cast<std::size_t>(sent));
        }
        return true;
    }

    bool localToChannel()
    {
        char buffer[chunkSize];
        for (;;) {
            const std::size_t window = ssh_channel_window_size(m_channel);
            if (window == 0)
                return true;
            const ssize_t count = ::recv(m_fd, buffer, std::min(window, sizeof buffer), MSG_DONTWAIT);
            if (count == 0)
                return false; // the target session closed its end
            if (count < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            if (ssh_channel_write(m_channel, buffer, static_cast<uint32_t>(count)) != count)
                return false;
        }
    }

    // Wake up for the local end only when there is something to do with it: reading it while the channel
    // window is shut would only spin.
    void updateEvents()
    {
        short events = 0;
        if (ssh_channel_window_size(m_channel) > 0)
            events |= POLLIN;
        if (!m_toLocal.empty())
            events |= POLLOUT;
        if (events == m_events)
            return;
        m_events = events;
        if (events)
            m_loop.watchFd(m_fd, events);
        else
            m_loop.unwatchFd(m_fd);
    }

    bool shutDown()
    {
        m_loop.unwatchFd(m_fd);
        ::close(m_fd);
        m_fd = -1;
        if (m_channel) {
            ssh_channel_close(m_channel);
            ssh_channel_free(m_channel);
            m_channel = nullptr;
        }
        return false;
    }

    void linkClosed()
    {
        m_channel = nullptr; // freed with the jump session
        if (m_fd >= 0) {
            m_loop.unwatchFd(m_fd);
            ::close(m_fd);
            m_fd = -1;
        }
    }

    LinkLoop &m_loop;
    ssh_channel m_channel;
    int m_fd;
    short m_events = -1;
    std::string m_toLocal;
};

} // namespace

SshResult<int> openJumpTunnel(LinkLoop &jumpLoop, const std::string &jumpLabel, const std::string &host,
                              std::uint16_t port)
{
    const std::string targetLabel = endpointLabel(host, port);
    auto completion = std::make_shared<Completion<SshResult<int>>>();
    auto guard = std::make_shared<CompletionGuard<SshResult<int>>>(completion);

    const bool posted = jumpLoop.post([guard, &jumpLoop, host, port, jumpLabel,
                                       targetLabel](ssh_session session) {
        ssh_channel channel = ssh_channel_new(session);
        if (!channel || ssh_channel_open_forward(channel, host.c_str(), port, "127.0.0.1", 0) != SSH_OK) {
            std::string reason = ssh_get_error(session);
            if (channel)
                ssh_channel_free(channel);
            guard->set(
                sshError(SshErrc::ConnectionFailed,
                         "The jump host " + jumpLabel + " could not reach " + targetLabel + ": " + reason));
            return;
        }
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            ssh_channel_close(channel);
            ssh_channel_free(channel);
            guard->set(sshError(SshErrc::ConnectionFailed, "Could not create the tunnel to " + targetLabel));
            return;
        }
        std::make_shared<TunnelBridge>(jumpLoop, channel, ends[1])->attach();
        guard->set(ends[0]);
    });
    guard.reset();
    if (!posted)
        return sshError(SshErrc::LinkClosed, "The SSH link to the jump host " + jumpLabel + " is closed");

    auto result = completion->wait();
    if (!result)
        return sshError(SshErrc::LinkClosed, "The SSH link to the jump host " + jumpLabel + " closed");
    return std::move(*result);
}

} // namespace brivane::server::ssh
