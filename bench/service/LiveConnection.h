#pragma once

#include "sshd/TestSshd.h"
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"

#include <memory>
#include <string>
#include <vector>

namespace brivane::bench {

// A brivane-server and an OpenSSH sshd on loopback, one signed-in user, and one connection of theirs with
// a live SSH link to the sshd (key login).
class LiveConnection
{
public:
    // A further user with a live connection of their own.
    struct Account
    {
        std::string token;
        std::string connectionId;
    };

    explicit LiveConnection(std::vector<std::string> serverArguments = {});

    // Empty when everything is up; otherwise what went wrong.
    const std::string &error() const { return m_error; }

    const test::TestSshd &sshd() const { return *m_sshd; }
    const server::testing::ServerProcess &server() const { return *m_server; }
    const std::string &token() const { return m_token; }
    const std::string &connectionId() const { return m_connectionId; }
    server::testing::ApiClient api() const { return server::testing::ApiClient(m_server->apiPort()); }
    // Adds a user named after `name` and connects a connection of theirs; empty token on failure.
    Account addAccount(const std::string &name) const;
    // The sshd's ed25519 key in a file of its own (0600), for OpenSSH clients.
    std::string keyFile() const { return m_keyFile; }

private:
    std::string m_error;
    std::unique_ptr<test::TestSshd> m_sshd;
    std::unique_ptr<server::testing::ServerProcess> m_server;
    std::string m_token;
    std::string m_connectionId;
    std::string m_keyFile;
};

} // namespace brivane::bench
