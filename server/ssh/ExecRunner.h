#pragma once

#include "ssh/ExecResult.h"
#include "ssh/LinkLoop.h"
#include "ssh/SshResult.h"

#include <libssh/callbacks.h>

#include <functional>
#include <memory>

namespace brivane::server::ssh {

using ExecCallback = std::function<void(SshResult<ExecResult>)>;

// Runs one command over an exec channel on a link's thread without blocking it: the channel is opened by
// a task, then a watch feeds standard input as the window allows, collects both output streams, and
// finishes on exit (or the time-out). `done` runs exactly once, on the link's thread, or on the caller's
// when the link has already closed.
class ExecRunner : public std::enable_shared_from_this<ExecRunner>
{
public:
    static void start(LinkLoop &loop, std::string linkLabel, std::string command, ExecOptions options,
                      ExecCallback done);

    ExecRunner(std::string linkLabel, std::string command, ExecOptions options, ExecCallback done);

private:
    void begin(LinkLoop &loop, ssh_session session);
    bool onActivity();
    void onLinkClosed();
    bool writeInput();
    bool readStream(int isStderr, std::string &into);
    void finish();
    void fail(SshError error);
    void complete(SshResult<ExecResult> result);
    void freeChannel();

    static void exitStatusReceived(ssh_session, ssh_channel, int status, void *userdata);
    static void exitSignalReceived(ssh_session, ssh_channel, const char *signal, int core,
                                   const char *message, const char *language, void *userdata);

    std::string m_linkLabel;
    std::string m_command;
    ExecOptions m_options;
    ExecCallback m_done;
    ExecResult m_result;
    ssh_channel m_channel = nullptr;
    ssh_channel_callbacks_struct m_callbacks {};
    std::chrono::steady_clock::time_point m_deadline;
    std::size_t m_inputWritten = 0;
    bool m_inputClosed = false;
    bool m_exited = false;
};

} // namespace brivane::server::ssh
