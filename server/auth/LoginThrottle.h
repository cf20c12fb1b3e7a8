#pragma once

#include "ThrottleTable.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brivane::server {

struct LoginThrottleSettings
{
    // Failed sign-ins of one e-mail from one address group: the brake on one source guessing one password.
    ThrottlePolicy perEmailAndAddress {5, std::chrono::seconds(1), std::chrono::minutes(15),
                                       std::chrono::hours(1)};
    // Failed sign-ins of one e-mail from anywhere: a looser brake on guessing from many addresses at once.
    ThrottlePolicy perEmail {20, std::chrono::seconds(1), std::chrono::minutes(15), std::chrono::hours(1)};
    // Failed sign-ins from one address group for any e-mail: the brake on trying passwords on many accounts.
    ThrottlePolicy perAddress {20, std::chrono::seconds(1), std::chrono::minutes(15), std::chrono::hours(1)};
    // Accounts created on the sign-in page from one address group.
    ThrottlePolicy signUps {5, std::chrono::seconds(30), std::chrono::minutes(15), std::chrono::hours(1)};
    // How long an address group stays known for an e-mail after it signed in from there.
    std::chrono::hours knownAddressFor {24 * 30};
    // Bounds the memory an attacker can make each table take by failing with ever new e-mails or addresses.
    std::size_t maxKeys = 100'000;
};

// Slows down password guessing. Addresses count by their group (IPv6 by /64). A wait doubles with every
// failure beyond a free number, per e-mail and address group; and, with higher free numbers, per e-mail and
// per address group alone. Those two wider waits do not hold back an address group the e-mail signed in from
// successfully before: guesses from many addresses slow down the account everywhere else, but do not lock
// its owner out where they usually sign in. Refused attempts are not counted, and their password is not
// checked. Counts live in memory, per process.
class LoginThrottle
{
public:
    using Clock = ThrottleTable::Clock;

    explicit LoginThrottle(const LoginThrottleSettings &settings = {});

    // Zero when a sign-in may be checked now; otherwise how long to wait.
    std::chrono::seconds waitBefore(std::string_view email, std::string_view clientAddress,
                                    Clock::time_point now);
    void recordFailure(std::string_view email, std::string_view clientAddress, Clock::time_point now);
    // Clears the count of this e-mail from this address group and marks the group known for the e-mail.
    void recordSuccess(std::string_view email, std::string_view clientAddress, Clock::time_point now);

    // The same for creating accounts, counted per address group.
    std::chrono::seconds waitBeforeSignUp(std::string_view clientAddress, Clock::time_point now);
    void recordSignUp(std::string_view clientAddress, Clock::time_point now);

private:
    bool isKnown(const std::string &emailAndAddress, Clock::time_point now) const;
    void markKnown(const std::string &emailAndAddress, Clock::time_point now);

    const Clock::duration m_knownFor;
    const std::size_t m_maxKnown;
    std::mutex m_mutex;
    ThrottleTable m_byEmailAndAddress;
    ThrottleTable m_byEmail;
    ThrottleTable m_byAddress;
    ThrottleTable m_signUps;
    std::unordered_map<std::string, Clock::time_point> m_known; // e-mail and address group → last success
};

} // namespace brivane::server
