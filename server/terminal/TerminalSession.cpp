/*
 * Runs an interactive shell on one SSH channel of a shared link and moves bytes between callers'
 * threads and the link's thread. Public calls only queue input and size changes, or take output,
 * under m_mutex, and then post an empty task to wake the link. The watch installed by start() runs
 * onActivity on the link thread. There the queue is written as the SSH window allows, output is
 * read into the bounded buffer, and the session is ended on close, idle, link drop or shell exit.
 * end() records only the first reason, frees the channel and tells the attached stream.
 */
#include "terminal/TerminalSession.h"

#include "connections/SshFailure.h"
#include "terminal/TerminalErrors.h"

#include <algorithm>
#include <array>

namespace brivane::server::terminal {

namespace {

// The largest piece written or read in one step; it is also the size of pumpOutput's stack buffer.
constexpr std::size_t chunkSize = 32 * 1024;
constexpr const char *terminalType = "xterm-256color";
// A cap on queued size changes that have input between them; back-to-back ones merge in resize().
constexpr std::size_t maxPendingResizes = 1024;

using Clock = std::chrono::steady_clock;

// Checked after pumping, so output that arrived before the link broke is still kept.
bool linkBroken(ssh_session session)
{
    return !ssh_is_connected(session) || (ssh_get_status(session) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0;
}

} // namespace

// A failed call() means the link could not run the start, which is answered as not connected. A
// failed start carries its own channel error.
Expected<std::shared_ptr<TerminalSession>> TerminalSession::open(std::shared_ptr<ssh::SshLink> link,
                                                                 TerminalSize size, TerminalOptions options)
{
    if (!validSize(size))
        return invalidSize();
    if (!link || !link->isAlive())
        return sshNotConnected();
    // Token is private, so only open() constructs sessions, and each is owned by a shared_ptr
    // before start() calls shared_from_this().
    auto session = std::make_shared<TerminalSession>(Token {}, link, size, std::move(options));
    auto started = link->call([&session](ssh_session ssh) { return session->start(ssh); });
    if (!started)
        return sshNotConnected();
    if (!started.value())
        return started.value().error();
    return session;
}

TerminalSession::TerminalSession(Token, std::shared_ptr<ssh::SshLink> link, TerminalSize size,
                                 TerminalOptions options)
    : m_link(std::move(link)), m_options(std::move(options)), m_size(size),
      m_output(m_options.maxBufferedBytes), m_lastActivity(Clock::now())
{
}

TerminalSession::~TerminalSession() = default;

Expected<void> TerminalSession::start(ssh_session session)
{
    // The failure is built before freeChannel, so the message carries the session's error as it
    // stood.
    const auto refuse = [&](const std::string &what) -> Expected<void> {
        Failure failed =
            failure(codes::ChannelFailed, what + " on " + m_link->label() + ": " + ssh_get_error(session));
        freeChannel();
        return failed;
    };
    m_channel = ssh_channel_new(session);
    if (!m_channel || ssh_channel_open_session(m_channel) != SSH_OK)
        return refuse("Could not open a terminal channel");
    if (ssh_channel_request_pty_size(m_channel, terminalType, m_size.cols, m_size.rows) != SSH_OK)
        return refuse("Could not get a terminal");
    if (ssh_channel_request_shell(m_channel) != SSH_OK)
        return refuse("Could not start a shell");

    // The watch holds a shared_ptr, which keeps the session alive for as long as the link keeps
    // the watch.
    auto self = shared_from_this();
    ssh::LinkWatch watch;
    watch.onActivity = [self](ssh_session ssh) { return self->onActivity(ssh); };
    watch.onLinkClosed = [self] { self->onLinkClosed(); };
    m_link->addWatch(std::move(watch));
    return {};
}

// Returning false stops the watch; every false return after the channel check first calls end().
bool TerminalSession::onActivity(ssh_session session)
{
    if (!m_channel)
        return false;
    bool closeRequested = false;
    bool idle = false;
    {
        std::lock_guard lock(m_mutex);
        closeRequested = m_closeRequested;
        // Idle means no write, resize, read, stream take or exec for idleTimeout. Output alone
        // never resets m_lastActivity.
        idle = Clock::now() - m_lastActivity >= m_options.idleTimeout;
    }
    if (closeRequested) {
        end(EndReason::Closed);
        return false;
    }
    if (idle) {
        end(EndReason::IdleTimeout);
        return false;
    }
    bool produced = false;
    // Input is written before output is read. A write failure short-circuits the pump and makes
    // the session end as ShellExited.
    const bool healthy = writePendingInput() && pumpOutput(produced);
    if (produced)
        notifyOutput();
    if (linkBroken(session)) {
        // The link's own close follows; the notice goes out now, with the channel still ours to free.
        end(EndReason::LinkDropped, DisconnectNotice);
        return false;
    }
    // The shell's last output stays in m_output, because end() does not clear the buffer.
    if (!healthy || channelDrained()) {
        end(EndReason::ShellExited);
        return false;
    }
    return true;
}

void TerminalSession::onLinkClosed()
{
    m_channel = nullptr; // the link frees every channel of its session
    end(EndReason::LinkDropped, DisconnectNotice);
}

// Resizes are interleaved with input by offset. A resize queued at offset 5 is applied once the 5
// bytes before it are written, and then the loop carries on with the rest.
bool TerminalSession::writePendingInput()
{
    for (;;) {
        std::optional<TerminalSize> resize;
        std::string chunk;
        {
            std::lock_guard lock(m_mutex);
            // An offset of 0 means no input is left ahead of this size change.
            if (!m_pendingResizes.empty() && m_pendingResizes.front().first == 0) {
                resize = m_pendingResizes.front().second;
                m_pendingResizes.pop_front();
            } else if (m_pendingInput.empty()) {
                return true;
            }
        }
        if (resize) {
            // A window-change request without a reply: it does not wait.
            if (ssh_channel_change_pty_size(m_channel, resize->cols, resize->rows) != SSH_OK)
                return false;
            continue;
        }
        // InputWindow decides how many bytes may go now, given the channel's remote window.
        const std::size_t allowed = m_inputWindow.allowance(ssh_channel_window_size(m_channel), Clock::now());
        if (allowed == 0)
            return true; // the remote side's window adjust (or the link's next wake-up) comes back here
        {
            std::lock_guard lock(m_mutex);
            // A chunk stops at the next resize. With 10 bytes pending and a resize at 4, only 4
            // bytes are written, so the size change lands between them.
            std::size_t length = std::min({allowed, chunkSize, m_pendingInput.size()});
            if (!m_pendingResizes.empty())
                length = std::min(length, m_pendingResizes.front().first);
            chunk = m_pendingInput.substr(0, length);
        }
        const int written = ssh_channel_write(m_channel, chunk.data(), static_cast<uint32_t>(chunk.size()));
        if (written < 0)
            return false;
        const auto count = static_cast<std::size_t>(written);
        std::lock_guard lock(m_mutex);
        m_pendingInput.erase(0, count);
        // Every offset shifts down by the bytes actually written; a short write leaves the rest
        // for the next turn of the loop.
        for (auto &pending : m_pendingResizes)
            pending.first -= count;
    }
}

bool TerminalSession::pumpOutput(bool &produced)
{
    // Only the standard stream: behind a PTY the remote side's error output goes to the terminal too.
    // Polling the (always empty) error stream as well made the link fail now and then with a corrupt
    // incoming packet while a large paste waited for the window.
    std::array<char, chunkSize> buffer;
    for (;;) {
        std::size_t room = 0;
        {
            std::lock_guard lock(m_mutex);
            room = m_output.room();
        }
        if (room == 0)
            return true; // left in the channel: its window closes and the remote side waits
        const int count = ssh_channel_read_nonblocking(
            m_channel, buffer.data(), static_cast<uint32_t>(std::min(room, buffer.size())), 0);
        if (count == SSH_ERROR)
            return false;
        // Nothing to read at the moment ends this turn; channelDrained() decides whether the shell
        // is over.
        if (count <= 0)
            return true;
        std::lock_guard lock(m_mutex);
        m_output.append(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
        m_recent.append(buffer.data(), static_cast<std::size_t>(count));
        // m_recent may grow to twice its limit before it is cut back to recentOutputBytes. At 128
        // KiB + 1 it drops to 64 KiB, so the erase runs once per 64 KiB or so, not on every chunk.
        if (m_recent.size() > 2 * recentOutputBytes)
            m_recent.erase(0, m_recent.size() - recentOutputBytes);
        m_lastOutput = Clock::now();
        m_anyOutput = true;
        produced = true;
    }
}

// Over only once EOF or close was seen and nothing is left to read, so the last output has already
// been pumped.
bool TerminalSession::channelDrained()
{
    const bool over = ssh_channel_is_eof(m_channel) || ssh_channel_is_closed(m_channel);
    return over && ssh_channel_poll(m_channel, 0) <= 0;
}

void TerminalSession::freeChannel()
{
    // With no channel this does nothing, so end() may call it after a failed start or after
    // onLinkClosed cleared m_channel.
    if (!m_channel)
        return;
    ssh_channel_close(m_channel);
    ssh_channel_free(m_channel);
    m_channel = nullptr;
}

void TerminalSession::end(EndReason reason, std::string_view notice)
{
    // Runs before the once-only check below; on a later call the channel is already null.
    freeChannel();
    OutputStream stream;
    {
        std::lock_guard lock(m_mutex);
        if (m_endReason)
            return;
        m_endReason = reason;
        // Queued input and resizes are dropped, because nothing can be sent once the channel is
        // freed.
        m_pendingInput.clear();
        m_pendingResizes.clear();
        if (!notice.empty()) {
            m_output.appendAlways(notice);
            // The notice counts as output, so readInitialOutput wakes and returns it.
            m_anyOutput = true;
            m_lastOutput = Clock::now();
        }
        // The stream's callbacks are copied under the lock and called after it is released. A
        // callback may then call takeStreamOutput, which locks the same non-recursive mutex.
        if (m_streamId != 0)
            stream = m_stream;
    }
    m_outputArrived.notify_all();
    if (!notice.empty() && stream.onOutput)
        stream.onOutput();
    if (stream.onEnded)
        stream.onEnded(reason);
}

void TerminalSession::notifyOutput()
{
    std::function<void()> onOutput;
    {
        std::lock_guard lock(m_mutex);
        if (m_streamId != 0)
            onOutput = m_stream.onOutput;
    }
    // Wakes readInitialOutput, which waits on m_outputArrived for m_anyOutput and m_lastOutput to
    // change.
    m_outputArrived.notify_all();
    if (onOutput)
        onOutput();
}

void TerminalSession::wakeLink()
{
    // An empty task: the link wakes up and runs its watches, this session's among them.
    m_link->post([](ssh_session) {});
}

Expected<void> TerminalSession::write(std::string_view input)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_endReason || m_closeRequested)
            return sessionEnded();
        // A write is refused whole, never cut: with maxPendingInputBytes at 100 and 95 bytes
        // pending, a 6-byte write fails.
        if (m_pendingInput.size() + input.size() > m_options.maxPendingInputBytes)
            return failure(codes::InputBacklog, "The terminal is not taking input; try again later");
        m_pendingInput.append(input);
        m_lastActivity = Clock::now();
    }
    wakeLink();
    return {};
}

Expected<void> TerminalSession::resize(TerminalSize size)
{
    if (!validSize(size))
        return invalidSize();
    {
        std::lock_guard lock(m_mutex);
        if (m_endReason || m_closeRequested)
            return sessionEnded();
        // The new size is placed after all input queued so far.
        const std::size_t offset = m_pendingInput.size();
        if (!m_pendingResizes.empty() && m_pendingResizes.back().first == offset)
            m_pendingResizes.back().second = size; // no input between: only the last size matters
        else if (m_pendingResizes.size() >= maxPendingResizes)
            return failure(codes::InputBacklog, "The terminal is not taking input; try again later");
        else
            m_pendingResizes.emplace_back(offset, size);
        // m_size changes at once, though the remote side gets the new size only when the link
        // thread reaches it.
        m_size = size;
        m_lastActivity = Clock::now();
    }
    wakeLink();
    return {};
}

void TerminalSession::close()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_endReason || m_closeRequested)
            return;
        // Only the flag is set here; the next onActivity on the link thread ends the session with
        // Closed.
        m_closeRequested = true;
    }
    wakeLink();
}

std::string TerminalSession::read()
{
    std::string output;
    {
        std::lock_guard lock(m_mutex);
        m_lastActivity = Clock::now();
        // While a stream is attached, read returns nothing but still counts as activity for the
        // idle time-out.
        if (m_streamId != 0)
            return {};
        output = takeOutputLocked();
    }
    // Taking output frees room in the buffer, so the link is woken to read more from the channel.
    if (!output.empty())
        wakeLink();
    return output;
}

std::string TerminalSession::readInitialOutput(std::chrono::milliseconds wait,
                                               std::chrono::milliseconds settle)
{
    {
        std::unique_lock lock(m_mutex);
        const auto deadline = Clock::now() + wait;
        // First wait: for any output, or for the end, up to the deadline.
        m_outputArrived.wait_until(lock, deadline, [this] { return m_anyOutput || m_endReason.has_value(); });
        // Then wait for quiet. With settle at 200 ms and the last output at t=100, it waits until
        // t=300, later if more output arrives, but never past the deadline.
        while (m_anyOutput && !m_endReason) {
            const auto now = Clock::now();
            const auto quietAt = m_lastOutput + settle;
            if (quietAt <= now || now >= deadline)
                break;
            m_outputArrived.wait_until(lock, std::min(quietAt, deadline));
        }
    }
    return read();
}

Expected<CommandOutput> TerminalSession::exec(const std::string &command)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_endReason || m_closeRequested)
            return sessionEnded();
        m_lastActivity = Clock::now();
    }
    ssh::ExecOptions options;
    options.timeout = m_options.execTimeout;
    options.maxOutputBytes = m_options.execMaxOutputBytes;
    // Uses the link's own exec path, not this session's channel, and m_mutex is not held while it
    // waits.
    auto result = m_link->exec(command, options);
    {
        std::lock_guard lock(m_mutex);
        m_lastActivity = Clock::now();
    }
    if (!result) {
        // A dead link answers as not connected; any other error is a channel failure.
        if (!m_link->isAlive())
            return sshNotConnected();
        return failure(codes::ChannelFailed, result.error().message);
    }
    CommandOutput output;
    // Standard error is appended after standard output, not interleaved with it.
    output.output = std::move(result->standardOutput) + result->standardError;
    output.exitStatus = result->exitStatus;
    output.timedOut = result->timedOut;
    return output;
}

StreamId TerminalSession::attachStream(OutputStream stream)
{
    StreamId id = 0;
    bool waiting = false;
    std::optional<EndReason> ended;
    OutputStream replaced;
    {
        std::lock_guard lock(m_mutex);
        // Ids start at 1, so a m_streamId of 0 means no stream is attached.
        id = m_nextStreamId++;
        // After this the replaced stream's id no longer matches, so its takeStreamOutput gets
        // nothing. Its callbacks are destroyed on return, outside the lock.
        replaced = std::exchange(m_stream, stream);
        m_streamId = id;
        waiting = !m_output.empty();
        ended = m_endReason;
    }
    if (waiting && stream.onOutput)
        stream.onOutput();
    if (ended && stream.onEnded)
        stream.onEnded(*ended);
    return id;
}

void TerminalSession::detachStream(StreamId id)
{
    // Declared before the guard, so the removed callbacks are destroyed after the lock is
    // released.
    OutputStream detached;
    std::lock_guard lock(m_mutex);
    if (id == 0 || id != m_streamId)
        return;
    m_streamId = 0;
    detached = std::exchange(m_stream, OutputStream {});
}

std::string TerminalSession::takeStreamOutput(StreamId id)
{
    std::string output;
    {
        std::lock_guard lock(m_mutex);
        if (id == 0 || id != m_streamId)
            return {};
        output = takeOutputLocked();
        if (!output.empty())
            m_lastActivity = Clock::now();
    }
    if (!output.empty())
        wakeLink();
    return output;
}

std::string TerminalSession::takeOutputLocked()
{
    // Once the session is over no more bytes will come to finish a character.
    return m_output.take(m_endReason ? OutputBuffer::Tail::TakeAll : OutputBuffer::Tail::HoldPartial);
}

bool TerminalSession::ended() const
{
    std::lock_guard lock(m_mutex);
    return m_endReason.has_value();
}

std::optional<EndReason> TerminalSession::endReason() const
{
    std::lock_guard lock(m_mutex);
    return m_endReason;
}

// Ended with nothing left to take; once this holds the session has no more output to give.
bool TerminalSession::finished() const
{
    std::lock_guard lock(m_mutex);
    return m_endReason.has_value() && m_output.empty();
}

std::chrono::steady_clock::time_point TerminalSession::lastActivity() const
{
    std::lock_guard lock(m_mutex);
    return m_lastActivity;
}

std::string TerminalSession::recentOutput() const
{
    std::lock_guard lock(m_mutex);
    // m_recent can hold up to twice the limit, so only its last recentOutputBytes are returned.
    if (m_recent.size() <= recentOutputBytes)
        return m_recent;
    return m_recent.substr(m_recent.size() - recentOutputBytes);
}

std::size_t TerminalSession::bufferedBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_output.size();
}

TerminalSize TerminalSession::size() const
{
    std::lock_guard lock(m_mutex);
    return m_size;
}

} // namespace brivane::server::terminal
