#pragma once

// A signed-in user of a real brivane-server calling the file routes, and the pieces of request bodies the
// file tests share.
#include "sshd/TestSshd.h"
#include "support/HttpClient.h"
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace brivane::server::testing {

inline const std::string boundary = "----brivaneTestBoundary4f9a";

using Query = std::vector<std::pair<std::string, std::string>>;

inline std::string readLocal(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline std::string testBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (char &c : bytes) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x);
    }
    return bytes;
}

inline std::string multipartBody(const std::string &content, const std::string &partName = "file")
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + partName +
        "\"; filename=\"upload.bin\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n--" +
        boundary + "--\r\n";
}

// One signed-in user of the server, calling the file routes for one of their connections.
class FileClient
{
public:
    FileClient(const ServerProcess &server, const std::string &email) : m_port(server.apiPort())
    {
        EXPECT_EQ(addUser(server.dataDir(), email, "pass-word-1").exitCode, 0);
        m_token = ApiClient(m_port).login(email, "pass-word-1");
        EXPECT_FALSE(m_token.empty());
    }

    // Saves a connection to the sshd (key login) and connects it; the connection id.
    std::string connectTo(const test::TestSshd &sshd)
    {
        const nlohmann::json form = {
            {"connectionName", "files"},   {"host", "127.0.0.1"}, {"port", sshd.port()},
            {"username", sshd.username()}, {"authType", 2},       {"connectTimeout", 5},
            {"keepaliveInterval", 0}};
        const nlohmann::json created = api().post("/api/v1/ssh/create_connection", form, m_token).json();
        EXPECT_EQ(created["code"], "0000") << created;
        const std::string id = created["data"].value("connectionId", "");
        connect(id, sshd);
        return id;
    }
    void connect(const std::string &id, const test::TestSshd &sshd) const
    {
        const nlohmann::json connected =
            api()
                .post("/api/v1/ssh/connect?connectionId=" + urlEncode(id),
                      {{"authType", 2}, {"privateKey", sshd.privateKeyText()}}, m_token)
                .json();
        EXPECT_EQ(connected["code"], "0000") << connected;
    }
    void disconnect(const std::string &id) const
    {
        api().send("POST", "/api/v1/ssh/disconnect?connectionId=" + urlEncode(id), "", m_token);
    }

    HttpReply call(const std::string &method, const std::string &operation, const Query &query,
                   const std::string &body = {}, const std::string &contentType = {}) const
    {
        HttpCall request;
        request.method = method;
        request.target = "/api/v1/ssh/file/" + operation;
        for (std::size_t i = 0; i < query.size(); ++i)
            request.target += (i == 0 ? "?" : "&") + query[i].first + "=" + urlEncode(query[i].second);
        request.body = body;
        request.headers.emplace_back("Authorization", "Bearer " + m_token);
        if (!contentType.empty())
            request.headers.emplace_back("Content-Type", contentType);
        return httpCall(m_port, request);
    }
    nlohmann::json get(const std::string &operation, const Query &query) const
    {
        return call("GET", operation, query).json();
    }
    nlohmann::json post(const std::string &operation, const Query &query) const
    {
        return call("POST", operation, query).json();
    }
    nlohmann::json save(const std::string &id, const std::string &path, const std::string &text,
                        const std::string &sudo = "false") const
    {
        return call("POST", "save-content", {{"connectionId", id}, {"path", path}, {"sudo", sudo}},
                    nlohmann::json {{"content", text}}.dump(), "application/json")
            .json();
    }
    HttpReply upload(const std::string &id, const std::string &path, const std::string &multipart) const
    {
        return call("POST", "upload", {{"connectionId", id}, {"path", path}}, multipart,
                    "multipart/form-data; boundary=" + boundary);
    }
    HttpReply download(const std::string &id, const std::string &path) const
    {
        return call("GET", "download", {{"connectionId", id}, {"path", path}});
    }

    // The newest audit entry of the action.
    nlohmann::json lastAudit(const std::string &action) const
    {
        const nlohmann::json entries =
            api().get("/api/v1/audit_logs/recent?limit=100", m_token).json()["data"];
        for (const nlohmann::json &entry : entries) {
            if (entry["actionType"] == action)
                return entry;
        }
        return nullptr;
    }

    const std::string &token() const { return m_token; }

private:
    ApiClient api() const { return ApiClient(m_port); }

    std::uint16_t m_port;
    std::string m_token;
};

} // namespace brivane::server::testing
