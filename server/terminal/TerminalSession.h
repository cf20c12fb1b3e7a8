#pragma once

#include "core/Expected.h"
#include "ssh/SshLink.h"
#include "terminal/InputWindow.h"
#include "terminal/OutputBuffer.h"
#include "terminal/TerminalTypes.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace brivane::server::terminal {

// An interactive shell with a PTY ("xterm-256color") on a live SSH link.
//
// The channel lives on the link's thread: a watch there feeds typed input as the SSH window allows, reads
// output while the output buffer has room, and checks the idle time-out. Output goes exactly once to
// whoever takes it: to the attached stream while one is attached (takeStreamOutput), otherwise to read().
// When the buffer is full the channel is left unread, so the remote program waits for the reader.
//
// Every public method is safe from any thread and returns without waiting on the network, except open()
// and exec(), which wait (run them on worker threads).
class TerminalSession : public std::enable_shared_from_this<TerminalSession>
{
    static constexpr std::size_t recentOutputBytes = 64 * 1024;

    struct Token
    {
    };

public:
    // Opens the channel, asks for the PTY at `size` and starts the shell.
    static Expected<std::shared_ptr<TerminalSession>> open(std::shared_ptr<ssh::SshLink> link,
                                                           TerminalSize size, TerminalOptions options = {});

    TerminalSession(Token, std::shared_ptr<ssh::SshLink> link, TerminalSize size, TerminalOptions options);
    ~TerminalSession();
    TerminalSession(const TerminalSession &) = delete;
    TerminalSession &operator=(const TerminalSession &) = delete;

    // Sends `input` to the shell as typed ("\n" or "\r" presses Enter). Refused once the session ended, or
    // when more than maxPendingInputBytes are still waiting for the remote side. Input and size changes
    // reach the remote side in the order they were made.
    Expected<void> write(std::string_view input);
    Expected<void> resize(TerminalSize size);
    // Ends the session (EndReason::Closed); output not yet taken stays readable.
    void close();

    // Output since the previous read, in order. Empty while a stream is attached: the stream takes it.
    // Counts as a reader for the idle time-out.
    std::string read();
    // Waits until the shell printed something and then fell quiet for `settle`, or `wait` passed, and
    // gives what read() would.
    std::string readInitialOutput(std::chrono::milliseconds wait, std::chrono::milliseconds settle);

    // Runs one command on its own exec channel of the same link and waits for it.
    Expected<CommandOutput> exec(const std::string &command);

    // Output goes to this stream from now on, beginning with whatever is already waiting; a stream
    // attached before is replaced. When the session has already ended, onEnded runs at once as well.
    StreamId attachStream(OutputStream stream);
    // Nothing happens when `id` is no longer the attached stream.
    void detachStream(StreamId id);
    // The output waiting for the stream `id`; empty when there is none or `id` is not attached.
    std::string takeStreamOutput(StreamId id);

    // The last output the shell printed (up to recentOutputBytes), whoever took it: a copy kept beside
    // the reader's stream, so that looking at it takes nothing away from the user.
    std::string recentOutput() const;

    bool ended() const;
    std::optional<EndReason> endReason() const;
    // Ended, and every byte of output has been taken.
    bool finished() const;
    std::chrono::steady_clock::time_point lastActivity() const;
    std::size_t bufferedBytes() const;
    TerminalSize size() const;

private:
    Expected<void> start(ssh_session session);
    bool onActivity(ssh_session session);
    void onLinkClosed();
    bool writePendingInput();
    bool pumpOutput(bool &produced);
    bool channelDrained();
    void freeChannel();
    void end(EndReason reason, std::string_view notice = {});
    void notifyOutput();
    std::string takeOutputLocked();
    void wakeLink();

    std::shared_ptr<ssh::SshLink> m_link;
    TerminalOptions m_options;

    // Link thread only.
    ssh_channel m_channel = nullptr;
    InputWindow m_inputWindow;

    mutable std::mutex m_mutex; // guards the fields below
    std::condition_variable m_outputArrived;
    TerminalSize m_size;
    OutputBuffer m_output;
    std::string m_recent; // a bounded copy of the latest output
    std::string m_pendingInput;
    // Size changes in the order they came among the input: each applies once the input before it (its
    // offset into m_pendingInput) has been written.
    std::deque<std::pair<std::size_t, TerminalSize>> m_pendingResizes;
    bool m_closeRequested = false;
    std::optional<EndReason> m_endReason;
    std::chrono::steady_clock::time_point m_lastActivity;
    std::chrono::steady_clock::time_point m_lastOutput;
    bool m_anyOutput = false;
    StreamId m_streamId = 0;
    StreamId m_nextStreamId = 1;
    OutputStream m_stream;
};

} // namespace brivane::server::terminal
