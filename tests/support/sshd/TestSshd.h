#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace brivane::test {

// A real OpenSSH sshd on a free loopback port, with its own host key and configuration in a private temporary
// folder. Run as root, it logs in a throwaway account made for it (password and key login); otherwise the
// current user with key login only. Destroying it stops sshd, every session under it, and removes the
// account and the folder.
class TestSshd
{
public:
    struct Options
    {
        // sshd_config lines placed before the defaults (sshd keeps the first value it reads).
        std::string extraConfig;
        // The throwaway account's login shell, which parses every command a client asks to run.
        std::string loginShell = "/bin/bash";
        // Lets the throwaway account run anything with `sudo -n` (a sudoers.d entry of its own, removed
        // again with the account).
        bool passwordlessSudo = false;
    };

    TestSshd();
    explicit TestSshd(Options options);
    ~TestSshd();
    TestSshd(const TestSshd &) = delete;
    TestSshd &operator=(const TestSshd &) = delete;

    // Why the server is not running, when it is not.
    bool running() const { return m_pid > 0; }
    const std::string &error() const { return m_error; }

    std::uint16_t port() const { return m_port; }
    const std::string &username() const { return m_username; }
    // False when the account is not a throwaway one (not run as root): no sudo entry was made.
    bool passwordlessSudo() const { return !m_sudoersFile.empty(); }
    // Empty when password login is not possible (not run as root).
    const std::string &password() const { return m_password; }
    bool passwordLoginAvailable() const { return !m_password.empty(); }
    // ed25519 in OpenSSH format; RSA in PEM format. Both are authorised for username().
    const std::string &privateKeyText() const { return m_ed25519Key; }
    const std::string &rsaPrivateKeyText() const { return m_rsaKey; }
    // Makes a new ed25519 key protected by `passphrase`, authorises it for username() beside the others, and
    // gives its private key text in OpenSSH format ("" when ssh-keygen failed).
    std::string addProtectedKey(const std::string &passphrase);
    // "SHA256:…" of the current host key.
    std::string hostKeyFingerprint() const;
    const std::string &directory() const { return m_directory; }
    std::string logText() const;

    // Starts sshd on the same port again after stop().
    bool start();
    // Stops sshd and every session under it: the host is gone.
    void stop();
    // Ends every live session (the server side of each SSH connection) but keeps sshd listening.
    void kickAllSessions();
    // Makes a new host key and restarts sshd with it.
    bool regenerateHostKey();
    // Freezes (SIGSTOP) every live session: its connection stays open but never answers again, like a
    // host that vanished without closing anything. stop() and kickAllSessions() end frozen sessions too.
    void freezeAllSessions();
    // How many SSH connections sshd is serving now (logged in or not).
    int liveSessionCount() const;

private:
    bool prepare();
    bool createAccount();
    bool allowSudo();
    bool generateKeys();
    bool generateHostKey();
    bool writeConfig();
    bool fail(std::string message);
    void removeAccount();

    Options m_options;
    std::string m_directory;
    std::string m_error;
    std::uint16_t m_port = 0;
    pid_t m_pid = -1;
    std::string m_username;
    std::string m_password;
    uid_t m_uid = 0;
    bool m_ownAccount = false;
    std::string m_sudoersFile;
    std::string m_ed25519Key;
    std::string m_rsaKey;
};

} // namespace brivane::test
