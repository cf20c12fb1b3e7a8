#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace brivane::server::testing {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpReply
{
    int status = 0; // 0: no answer at all (connection failed or closed)
    Headers headers; // names in lower case, in order (Set-Cookie may repeat)
    std::string body;

    std::string header(const std::string &lowerCaseName) const; // "" when absent
    nlohmann::json json() const; // discarded value when not JSON
};

struct HttpCall
{
    std::string method = "GET";
    std::string target = "/";
    std::string body;
    Headers headers;
    bool chunked = false; // send the body with chunked transfer encoding
    // The loopback address the call comes from ("127.0.0.7"), so that the server sees another client; empty:
    // the system's choice.
    std::string fromAddress;
};

// One request on a fresh connection to 127.0.0.1:port, with Beast's synchronous client.
HttpReply httpCall(std::uint16_t port, const HttpCall &call);

// A plain TCP connection to 127.0.0.1:port, for requests sent in pieces or not HTTP at all. It may come
// from another loopback address ("127.0.0.2"), as a second client would.
class RawConnection
{
public:
    explicit RawConnection(std::uint16_t port, const std::string &fromAddress = {});
    ~RawConnection();
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool send(const std::string &bytes);
    // Everything the server sends until it closes the connection (or stays silent for 15 s).
    std::string readUntilClosed();
    // What the server sends within `wait`, or until it closes the connection.
    std::string readFor(std::chrono::milliseconds wait);
    // Whether the server closed the connection (what it sent is read and dropped) within `wait`.
    bool closedWithin(std::chrono::milliseconds wait);
    // Whether a read so far met the end of the connection.
    bool closed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Writes raw bytes and gives what the server answers before it closes.
std::string rawExchange(std::uint16_t port, const std::string &bytes);

} // namespace brivane::server::testing
