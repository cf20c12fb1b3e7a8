#pragma once

#include "core/Expected.h"

#include <string>
#include <string_view>
#include <vector>

namespace brivane::server {

// An IP address in its canonical text ("::ffff:192.0.2.7" → "192.0.2.7", "[::1]" → "::1"), or a failure
// when the text is no address.
Expected<std::string> canonicalAddress(std::string_view text);

// The reverse proxies whose X-Forwarded-For is believed. Behind them, the client is the right-most
// address of that header that is not itself one of them; everybody else is the connection's peer.
class TrustedProxies
{
public:
    TrustedProxies() = default;
    // Canonical addresses (canonicalAddress).
    explicit TrustedProxies(std::vector<std::string> addresses) : m_addresses(std::move(addresses)) { }

    bool empty() const { return m_addresses.empty(); }
    bool contains(std::string_view address) const;

    // `forwardedFor`: the values of every X-Forwarded-For header, in order.
    std::string clientAddress(const std::string &peer,
                              const std::vector<std::string_view> &forwardedFor) const;

private:
    std::vector<std::string> m_addresses;
};

} // namespace brivane::server
