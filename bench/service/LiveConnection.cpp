/*
 * Brings up the fixture in a fixed order: the sshd first, because every account's connection
 * points at its port and key, then the server, then a first account whose token and connection id
 * become the fixture's own. Any failure stops the constructor with the reason in m_error, and the
 * later members stay empty. The sshd's private key is also written to a file of its own for
 * OpenSSH clients.
 */
#include "LiveConnection.h"

#include <sys/stat.h>

#include <fstream>

namespace brivane::bench {

using server::testing::ApiClient;

LiveConnection::LiveConnection(std::vector<std::string> serverArguments)
{
    m_sshd = std::make_unique<test::TestSshd>();
    if (!m_sshd->running()) {
        m_error = "sshd did not start: " + m_sshd->error();
        return;
    }
    m_server = server::testing::ServerProcess::start(std::move(serverArguments));
    if (!m_server) {
        m_error = "brivane-server did not start";
        return;
    }
    // addAccount dereferences m_server and m_sshd, so it can run only after both checks above have
    // passed.
    const Account first = addAccount("bench");
    if (first.token.empty()) {
        m_error = "cannot add a user with a live connection";
        return;
    }
    m_token = first.token;
    m_connectionId = first.connectionId;
    m_keyFile = m_sshd->directory() + "/bench-client-key";
    {
        // Scoped so the stream is flushed and closed before chmod runs; OpenSSH clients refuse a
        // key file that others can read.
        std::ofstream key(m_keyFile, std::ios::trunc);
        key << m_sshd->privateKeyText();
    }
    ::chmod(m_keyFile.c_str(), 0600);
}

LiveConnection::Account LiveConnection::addAccount(const std::string &name) const
{
    const std::string email = name + "@brivane.test";
    // A non-zero exit from the user tool yields an empty Account, and callers detect that by its
    // empty token.
    if (server::testing::addUser(m_server->dataDir(), email, "pass-word-1").exitCode != 0)
        return {};
    const ApiClient client = api();
    Account account;
    account.token = client.login(email, "pass-word-1");
    const nlohmann::json form = {{"connectionName", name}, {"host", "127.0.0.1"},
                                 {"port", m_sshd->port()}, {"username", m_sshd->username()},
                                 {"authType", 2},          {"connectTimeout", 5},
                                 {"keepaliveInterval", 0}};
    const nlohmann::json created = client.post("/api/v1/ssh/create_connection", form, account.token).json();
    account.connectionId = created["data"].value("connectionId", "");
    const nlohmann::json connected =
        client
            .post("/api/v1/ssh/connect?connectionId=" + server::testing::urlEncode(account.connectionId),
                  {{"authType", 2}, {"privateKey", m_sshd->privateKeyText()}}, account.token)
            .json();
    // Any code other than "0000" gives an empty Account, so a connection that was created but not
    // connected is never returned.
    if (connected.value("code", "") != "0000")
        return {};
    return account;
}

} // namespace brivane::bench
