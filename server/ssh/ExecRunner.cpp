/*
 * Runs one remote command over an SSH exec channel without blocking the link's thread. `start`
 * posts a task that opens the channel and requests the exec, then adds a watch whose `onActivity`
 * runs on each wakeup: it feeds standard input as the window allows and drains both output streams
 * up to the byte cap. It ends once the command has exited and its output is drained, the channel
 * has closed, or the deadline has passed. Every ending goes through `complete`, which empties
 * `m_done`, so the callback runs at most once.
 */
#include "ssh/ExecRunner.h"

#include <algorithm>

namespace brivane::server::ssh {

namespace {

// Caps each input write and sizes the stack buffer used for each read.
constexpr std::size_t chunkSize = 32 * 1024;

} // namespace

void ExecRunner::start(LinkLoop &loop, std::string linkLabel, std::string command, ExecOptions options,
                       ExecCallback done)
{
    auto runner = std::make_shared<ExecRunner>(std::move(linkLabel), std::move(command), std::move(options),
                                               std::move(done));
    // A false return means the link is already closed, so the callback fails right here on the
    // caller's thread.
    const bool queued = loop.post([runner, &loop](ssh_session session) { runner->begin(loop, session); });
    if (!queued)
        runner->fail(sshError(SshErrc::LinkClosed, "The SSH link to " + runner->m_linkLabel + " is closed"));
}

ExecRunner::ExecRunner(std::string linkLabel, std::string command, ExecOptions options, ExecCallback done)
    : m_linkLabel(std::move(linkLabel)), m_command(std::move(command)), m_options(std::move(options)),
      m_done(std::move(done))
{
}

void ExecRunner::begin(LinkLoop &loop, ssh_session session)
{
    m_channel = ssh_channel_new(session);
    if (!m_channel || ssh_channel_open_session(m_channel) != SSH_OK) {
        fail(sshError(SshErrc::ChannelFailed,
                      "Could not open a channel on " + m_linkLabel + ": " + ssh_get_error(session)));
        return;
    }
    // The callbacks reach the runner through a raw `this`; `freeChannel` removes them before the
    // channel is freed.
    ssh_callbacks_init(&m_callbacks);
    m_callbacks.userdata = this;
    m_callbacks.channel_exit_status_function = &ExecRunner::exitStatusReceived;
    m_callbacks.channel_exit_signal_function = &ExecRunner::exitSignalReceived;
    ssh_set_channel_callbacks(m_channel, &m_callbacks);

    if (ssh_channel_request_exec(m_channel, m_command.c_str()) != SSH_OK) {
        fail(sshError(SshErrc::ChannelFailed,
                      "Could not run a command on " + m_linkLabel + ": " + ssh_get_error(session)));
        return;
    }
    // The time-out counts from the exec request, not from `start`.
    m_deadline = std::chrono::steady_clock::now() + m_options.timeout;

    auto self = shared_from_this();
    LinkWatch watch;
    // Each lambda holds a `shared_ptr` to the runner, which keeps it alive for as long as the
    // watch keeps its lambdas.
    watch.onActivity = [self](ssh_session) { return self->onActivity(); };
    watch.onLinkClosed = [self] { self->onLinkClosed(); };
    loop.addWatch(std::move(watch));
}

bool ExecRunner::onActivity()
{
    // The channel is null once the runner has finished or failed, so a late wakeup does nothing.
    if (!m_channel)
        return false;
    if (!writeInput() || !readStream(0, m_result.standardOutput) || !readStream(1, m_result.standardError)) {
        fail(sshError(SshErrc::LinkClosed, "The SSH link to " + m_linkLabel + " failed while a command ran"));
        return false;
    }
    // Output may still be buffered when the exit status arrives; the command is done once both streams
    // reached their end, or the server closed the channel.
    const bool drained = ssh_channel_is_eof(m_channel) != 0;
    // Both conditions are needed: an exit status that arrives while stdout is still buffered keeps
    // the loop reading until end of file.
    if ((drained && m_exited) || ssh_channel_is_closed(m_channel)) {
        finish();
        return false;
    }
    // On time-out, TERM is sent and the channel is freed at once. The output read so far is kept,
    // and `exitStatus` stays -1 unless a status already came.
    if (std::chrono::steady_clock::now() >= m_deadline) {
        m_result.timedOut = true;
        ssh_channel_request_send_signal(m_channel, "TERM");
        finish();
        return false;
    }
    return true;
}

void ExecRunner::onLinkClosed()
{
    m_channel = nullptr; // the session frees its channels
    fail(sshError(SshErrc::LinkClosed, "The SSH link to " + m_linkLabel + " closed while a command ran"));
}

bool ExecRunner::writeInput()
{
    // A command that ended, or closed its channel, before taking all its input does not want the rest (a
    // refused sudo exits at once); its exit status is the answer, not a broken link.
    if (m_inputClosed || m_exited || ssh_channel_is_closed(m_channel) != 0)
        return true;
    const std::string &input = m_options.standardInput;
    // Writes until all input is sent or the window is empty; a later wakeup resumes at
    // `m_inputWritten`.
    while (m_inputWritten < input.size()) {
        const std::size_t window = ssh_channel_window_size(m_channel);
        if (window == 0)
            return true; // the server's window adjust will wake the loop again
        const std::size_t length = std::min({window, chunkSize, input.size() - m_inputWritten});
        const int written =
            ssh_channel_write(m_channel, input.data() + m_inputWritten, static_cast<uint32_t>(length));
        if (written < 0)
            return ssh_channel_is_closed(m_channel) != 0 || m_exited;
        m_inputWritten += static_cast<std::size_t>(written);
    }
    // EOF is sent once. With empty input it goes out on the first wakeup, so the command does not
    // wait for input.
    if (!m_inputClosed) {
        m_inputClosed = true;
        ssh_channel_send_eof(m_channel);
    }
    return true;
}

bool ExecRunner::readStream(int isStderr, std::string &into)
{
    char buffer[chunkSize];
    for (;;) {
        const int count = ssh_channel_read_nonblocking(m_channel, buffer, sizeof buffer, isStderr);
        if (count == SSH_ERROR)
            return false;
        // Zero means no data yet; any other negative value, such as end of file, also ends this
        // pass without an error.
        if (count <= 0)
            return true;
        // With a 100-byte cap, 90 bytes held and a 30-byte read, `room` is 10: only 10 bytes are
        // appended and `truncated` is set. After that `room` is 0, so later data is read and
        // dropped.
        const std::size_t room =
            m_options.maxOutputBytes > into.size() ? m_options.maxOutputBytes - into.size() : 0;
        if (static_cast<std::size_t>(count) > room)
            m_result.truncated = true;
        into.append(buffer, std::min(room, static_cast<std::size_t>(count)));
    }
}

void ExecRunner::finish()
{
    freeChannel();
    complete(std::move(m_result));
}

void ExecRunner::fail(SshError error)
{
    freeChannel();
    complete(std::move(error));
}

void ExecRunner::complete(SshResult<ExecResult> result)
{
    if (!m_done)
        return;
    // `m_done` is emptied before the call, so a nested `complete` triggered from inside `done`
    // returns without calling it again.
    auto done = std::move(m_done);
    m_done = nullptr;
    done(std::move(result));
}

void ExecRunner::freeChannel()
{
    if (!m_channel)
        return;
    ssh_remove_channel_callbacks(m_channel, &m_callbacks);
    ssh_channel_close(m_channel);
    ssh_channel_free(m_channel);
    m_channel = nullptr;
}

void ExecRunner::exitStatusReceived(ssh_session, ssh_channel, int status, void *userdata)
{
    // Setting `m_exited` lets `onActivity` finish once the streams reach end of file, and lets
    // input writing stop.
    auto *runner = static_cast<ExecRunner *>(userdata);
    runner->m_result.exitStatus = status;
    runner->m_exited = true;
}

void ExecRunner::exitSignalReceived(ssh_session, ssh_channel, const char *signal, int, const char *,
                                    const char *, void *userdata)
{
    auto *runner = static_cast<ExecRunner *>(userdata);
    runner->m_result.exitSignal = signal ? signal : "";
    runner->m_exited = true;
}

} // namespace brivane::server::ssh
