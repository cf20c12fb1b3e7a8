#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brivane::server {

struct ThrottlePolicy
{
    int freeFailures; // failures allowed before any wait
    std::chrono::seconds
        firstWait; // wait after the first failure beyond them; it doubles with each further one
    std::chrono::seconds maxWait;
    std::chrono::seconds forgetAfter; // failures are forgotten after this long without a new one
};

inline constexpr ThrottlePolicy EmailThrottlePolicy {5, std::chrono::seconds(1), std::chrono::minutes(15),
                                                     std::chrono::hours(1)};
inline constexpr ThrottlePolicy AddressThrottlePolicy {20, std::chrono::seconds(1), std::chrono::minutes(15),
                                                       std::chrono::hours(1)};

// Slows down password guessing: once an e-mail or a client address has failed more than its free number of
// times, sign-ins for it are refused (without checking the password) until a wait that doubles with every
// further failure has passed. A successful sign-in clears the e-mail's count, not the address's.
// Counts live in memory, per process.
class LoginThrottle
{
public:
    using Clock = std::chrono::steady_clock;

    explicit LoginThrottle(ThrottlePolicy perEmail = EmailThrottlePolicy,
                           ThrottlePolicy perAddress = AddressThrottlePolicy);

    // Zero when an attempt may be checked now; otherwise how long to wait.
    std::chrono::seconds waitBefore(std::string_view email, std::string_view address, Clock::time_point now);
    void recordFailure(std::string_view email, std::string_view address, Clock::time_point now);
    void recordSuccess(std::string_view email);

private:
    struct Failures
    {
        int count = 0;
        Clock::time_point last;
    };
    using Table = std::unordered_map<std::string, Failures>;

    static Clock::duration waitFor(const Table &table, std::string_view key, const ThrottlePolicy &policy,
                                   Clock::time_point now);
    static void addFailure(Table &table, std::string_view key, const ThrottlePolicy &policy,
                           Clock::time_point now);

    ThrottlePolicy m_emailPolicy;
    ThrottlePolicy m_addressPolicy;
    std::mutex m_mutex;
    Table m_byEmail;
    Table m_byAddress;
};

} // namespace brivane::server
