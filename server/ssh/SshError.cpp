/*
 * Defines the error category behind SshErrc, where each code maps to a short fixed message.
 * sshError packs a code and a user text into an SshError with no jump-host flag and no host key.
 * hostKeyEventName gives the upper-case name of a host key event.
 */
#include "ssh/SshError.h"

namespace brivane::server::ssh {

namespace {

class SshCategory final : public std::error_category
{
public:
    const char *name() const noexcept override { return "brivane.ssh"; }

    std::string message(int value) const override
    {
        switch (static_cast<SshErrc>(value)) {
        case SshErrc::AuthenticationFailed:
            return "authentication failed";
        case SshErrc::ConnectionRefused:
            return "connection refused";
        case SshErrc::HostUnreachable:
            return "host unreachable";
        case SshErrc::TimedOut:
            return "timed out";
        case SshErrc::ConnectionFailed:
            return "connection failed";
        case SshErrc::HostKeyChanged:
            return "host key changed";
        case SshErrc::HostKeyNotRecorded:
            return "host key could not be recorded";
        case SshErrc::BadPrivateKey:
            return "private key unreadable";
        case SshErrc::LinkClosed:
            return "SSH link closed";
        case SshErrc::ChannelFailed:
            return "SSH channel failed";
        case SshErrc::InvalidRequest:
            return "invalid request";
        case SshErrc::LimitReached:
            return "limit reached";
        }
        // Reached for any value outside the enum, such as 0 or an unlisted number.
        return "unknown SSH error";
    }
};

} // namespace

const std::error_category &sshCategory()
{
    // A function-local static yields one shared category object, so error codes made here compare
    // equal by category.
    static const SshCategory category;
    return category;
}

std::error_code make_error_code(SshErrc code)
{
    return {static_cast<int>(code), sshCategory()};
}

SshError sshError(SshErrc code, std::string message)
{
    return SshError {make_error_code(code), std::move(message), false, std::nullopt};
}

const char *hostKeyEventName(HostKeyEvent event)
{
    switch (event) {
    case HostKeyEvent::TrustedNew:
        return "TRUSTED_NEW";
    case HostKeyEvent::Matched:
        return "MATCHED";
    case HostKeyEvent::Changed:
        return "CHANGED";
    }
    // An out-of-range event falls back to MATCHED.
    return "MATCHED";
}

} // namespace brivane::server::ssh
