#include "LoginThrottle.h"

#include <algorithm>

namespace brivane::server {

namespace {

// Bounds the memory an attacker can make us spend by failing with ever new e-mails or addresses.
constexpr std::size_t MaxTrackedKeys = 100'000;

} // namespace

LoginThrottle::LoginThrottle(ThrottlePolicy perEmail, ThrottlePolicy perAddress)
    : m_emailPolicy(perEmail), m_addressPolicy(perAddress)
{
}

LoginThrottle::Clock::duration LoginThrottle::waitFor(const Table &table, std::string_view key,
                                                      const ThrottlePolicy &policy, Clock::time_point now)
{
    const auto it = table.find(std::string(key));
    if (it == table.end() || now - it->second.last >= policy.forgetAfter)
        return Clock::duration::zero();
    const int beyond = it->second.count - policy.freeFailures;
    if (beyond < 0)
        return Clock::duration::zero();
    Clock::duration wait = policy.firstWait;
    for (int i = 0; i < beyond && wait < policy.maxWait; ++i)
        wait *= 2;
    wait = std::min<Clock::duration>(wait, policy.maxWait);
    const Clock::time_point allowedAt = it->second.last + wait;
    return allowedAt > now ? allowedAt - now : Clock::duration::zero();
}

void LoginThrottle::addFailure(Table &table, std::string_view key, const ThrottlePolicy &policy,
                               Clock::time_point now)
{
    if (table.size() >= MaxTrackedKeys) {
        std::erase_if(table, [&](const auto &item) { return now - item.second.last >= policy.forgetAfter; });
        if (table.size() >= MaxTrackedKeys)
            table.erase(table.begin());
    }
    Failures &failures = table[std::string(key)];
    if (failures.count > 0 && now - failures.last >= policy.forgetAfter)
        failures.count = 0;
    ++failures.count;
    failures.last = now;
}

std::chrono::seconds LoginThrottle::waitBefore(std::string_view email, std::string_view address,
                                               Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    const Clock::duration wait = std::max(waitFor(m_byEmail, email, m_emailPolicy, now),
                                          waitFor(m_byAddress, address, m_addressPolicy, now));
    // Rounded up: "try again in 0 seconds" would be refused once more.
    return std::chrono::ceil<std::chrono::seconds>(wait);
}

void LoginThrottle::recordFailure(std::string_view email, std::string_view address, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    addFailure(m_byEmail, email, m_emailPolicy, now);
    addFailure(m_byAddress, address, m_addressPolicy, now);
}

void LoginThrottle::recordSuccess(std::string_view email)
{
    std::lock_guard lock(m_mutex);
    m_byEmail.erase(std::string(email));
}

} // namespace brivane::server
