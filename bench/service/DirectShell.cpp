/*
 * Opens an interactive shell over SSH to a port on the loopback through libssh, logging in with a
 * public key, then lets the caller write input and read output in chunks with a timeout. Handles
 * owns the session and the channel and releases them when destroyed, so each failing step in open
 * can simply return nullptr with the error text set and the partly built connection is freed. send
 * reports whether every byte was written; next gives up to 4096 bytes, or nothing on timeout, end
 * of stream or error.
 */
#include "DirectShell.h"

#include <libssh/libssh.h>

#include <mutex>

namespace brivane::bench {

struct DirectShell::Handles
{
    ssh_session session = nullptr;
    ssh_channel channel = nullptr;

    ~Handles()
    {
        // The channel belongs to the session, so it is closed and freed before the session is
        // disconnected and freed.
        if (channel) {
            ssh_channel_close(channel);
            ssh_channel_free(channel);
        }
        if (session) {
            ssh_disconnect(session);
            ssh_free(session);
        }
    }
};

std::unique_ptr<DirectShell> DirectShell::open(std::uint16_t port, const std::string &username,
                                               const std::string &privateKey, std::string &error)
{
    // call_once makes ssh_init run only on the first open, however many shells are opened and from
    // however many threads.
    static std::once_flag initialised;
    std::call_once(initialised, [] { ssh_init(); });

    auto handles = std::make_unique<Handles>();
    handles->session = ssh_new();
    if (!handles->session) {
        error = "ssh_new failed";
        return nullptr;
    }
    ssh_session session = handles->session;
    // SSH_OPTIONS_PORT reads an unsigned int through the pointer, so the 16-bit port is copied
    // into one first.
    const unsigned int sshPort = port;
    const int noDelay = 1;
    // Turning off config processing means the user's and the system's ssh config files do not
    // change the options set here.
    const bool processConfig = false;
    ssh_options_set(session, SSH_OPTIONS_HOST, "127.0.0.1");
    ssh_options_set(session, SSH_OPTIONS_PORT, &sshPort);
    ssh_options_set(session, SSH_OPTIONS_USER, username.c_str());
    ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
    ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
    ssh_options_set(session, SSH_OPTIONS_NODELAY, &noDelay);
    if (ssh_connect(session) != SSH_OK) {
        error = std::string("connect: ") + ssh_get_error(session);
        return nullptr;
    }
    ssh_key key = nullptr;
    // The key is imported from its base64 text with no passphrase and no callbacks.
    if (ssh_pki_import_privkey_base64(privateKey.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK) {
        error = "the private key could not be read";
        return nullptr;
    }
    const int auth = ssh_userauth_publickey(session, nullptr, key);
    // The key is freed straight after the login attempt, whether or not it succeeded.
    ssh_key_free(key);
    if (auth != SSH_AUTH_SUCCESS) {
        error = std::string("login: ") + ssh_get_error(session);
        return nullptr;
    }
    handles->channel = ssh_channel_new(session);
    ssh_channel channel = handles->channel;
    // The steps short-circuit in order: open the session, ask for a 120 by 24 xterm-256color
    // terminal, then start the shell. The first one that fails stops the rest.
    if (!channel || ssh_channel_open_session(channel) != SSH_OK ||
        ssh_channel_request_pty_size(channel, "xterm-256color", 120, 24) != SSH_OK ||
        ssh_channel_request_shell(channel) != SSH_OK) {
        error = std::string("shell: ") + ssh_get_error(session);
        return nullptr;
    }
    return std::unique_ptr<DirectShell>(new DirectShell(std::move(handles)));
}

DirectShell::DirectShell(std::unique_ptr<Handles> handles) : m_handles(std::move(handles))
{
}

DirectShell::~DirectShell() = default;

bool DirectShell::send(const std::string &input)
{
    // ssh_channel_write returns the number of bytes written or a negative error, so equality with
    // the size means the whole input went out.
    return ssh_channel_write(m_handles->channel, input.data(), static_cast<uint32_t>(input.size())) ==
        static_cast<int>(input.size());
}

std::optional<std::string> DirectShell::next(std::chrono::milliseconds timeout)
{
    char buffer[4096];
    // The 0 selects standard output rather than standard error. A result of 0 (timeout or end of
    // stream) and a negative result (error) both give nullopt.
    const int read = ssh_channel_read_timeout(m_handles->channel, buffer, sizeof buffer, 0,
                                              static_cast<int>(timeout.count()));
    if (read <= 0)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(read));
}

} // namespace brivane::bench
