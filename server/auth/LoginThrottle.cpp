/*
 * Keeps four ThrottleTables and a map of known sign-in places under one mutex. waitBefore takes
 * the wait for the e-mail and address-group pair and, unless that pair last succeeded within
 * knownAddressFor, the longest of it and the per-e-mail and per-group waits. recordFailure counts
 * into all three tables, and recordSuccess forgets the pair's count and marks the pair known.
 * Sign-ups have their own table keyed by address group. Callers ask for the wait first and record
 * only the attempts it let through.
 */
#include "LoginThrottle.h"

#include "core/AddressGroup.h"

#include <algorithm>
#include <vector>

namespace brivane::server {

namespace {

// An address group is never empty and holds no line break, so the e-mail ends at the last one.
std::string emailAndAddressKey(std::string_view email, const std::string &addressGroup)
{
    std::string key(email);
    key += '\n';
    key += addressGroup;
    return key;
}

std::chrono::seconds roundedUp(ThrottleTable::Clock::duration wait)
{
    // "Try again in 0 seconds" would be refused once more.
    return std::chrono::ceil<std::chrono::seconds>(wait);
}

} // namespace

// m_maxKnown is at least 1, so markKnown can always make room for one new pair.
LoginThrottle::LoginThrottle(const LoginThrottleSettings &settings)
    : m_knownFor(settings.knownAddressFor), m_maxKnown(std::max<std::size_t>(settings.maxKeys, 1)),
      m_byEmailAndAddress(settings.perEmailAndAddress, settings.maxKeys),
      m_byEmail(settings.perEmail, settings.maxKeys), m_byAddress(settings.perAddress, settings.maxKeys),
      m_signUps(settings.signUps, settings.maxKeys)
{
}

std::chrono::seconds LoginThrottle::waitBefore(std::string_view email, std::string_view clientAddress,
                                               Clock::time_point now)
{
    const std::string address = addressGroupKey(clientAddress);
    const std::string pair = emailAndAddressKey(email, address);
    std::lock_guard lock(m_mutex);
    Clock::duration wait = m_byEmailAndAddress.waitFor(pair, now);
    // A known pair sees only its own wait: failures for the e-mail from elsewhere do not delay its
    // owner's usual network while the pair stays within its free number.
    if (!isKnown(pair, now)) {
        wait =
            std::max({wait, m_byEmail.waitFor(std::string(email), now), m_byAddress.waitFor(address, now)});
    }
    // For example, a wait of 1.2 s is reported as 2 s.
    return roundedUp(wait);
}

void LoginThrottle::recordFailure(std::string_view email, std::string_view clientAddress,
                                  Clock::time_point now)
{
    const std::string address = addressGroupKey(clientAddress);
    std::lock_guard lock(m_mutex);
    // Every failure counts in all three tables, even for a known pair whose wider waits are
    // skipped, so the wider counts keep growing.
    m_byEmailAndAddress.record(emailAndAddressKey(email, address), now);
    m_byEmail.record(std::string(email), now);
    m_byAddress.record(address, now);
}

void LoginThrottle::recordSuccess(std::string_view email, std::string_view clientAddress,
                                  Clock::time_point now)
{
    const std::string pair = emailAndAddressKey(email, addressGroupKey(clientAddress));
    std::lock_guard lock(m_mutex);
    // Only the pair's count is cleared; the per-e-mail and per-group counts keep their failures.
    m_byEmailAndAddress.forget(pair);
    markKnown(pair, now);
}

std::chrono::seconds LoginThrottle::waitBeforeSignUp(std::string_view clientAddress, Clock::time_point now)
{
    const std::string address = addressGroupKey(clientAddress);
    std::lock_guard lock(m_mutex);
    return roundedUp(m_signUps.waitFor(address, now));
}

void LoginThrottle::recordSignUp(std::string_view clientAddress, Clock::time_point now)
{
    const std::string address = addressGroupKey(clientAddress);
    std::lock_guard lock(m_mutex);
    m_signUps.record(address, now);
}

bool LoginThrottle::isKnown(const std::string &emailAndAddress, Clock::time_point now) const
{
    const auto it = m_known.find(emailAndAddress);
    // A pair is known only while its last success is younger than knownAddressFor (30 days by
    // default). Older entries stay in the map until markKnown prunes them.
    return it != m_known.end() && now - it->second < m_knownFor;
}

void LoginThrottle::markKnown(const std::string &emailAndAddress, Clock::time_point now)
{
    // Pruning runs only when a new pair would exceed m_maxKnown; refreshing an existing pair never
    // evicts anything.
    if (m_known.size() >= m_maxKnown && !m_known.contains(emailAndAddress)) {
        // First drop the pairs whose known period is over.
        std::erase_if(m_known, [&](const auto &item) { return now - item.second >= m_knownFor; });
        // Still full: the longest unused go; such an owner is only held back like anyone new again.
        if (m_known.size() >= m_maxKnown) {
            std::vector<Clock::time_point> times;
            times.reserve(m_known.size());
            for (const auto &item : m_known)
                times.push_back(item.second);
            // Example: with 100,000 entries, cut sits at index 6,250 after nth_element. When all
            // times differ, the 6,250 entries older than it are removed.
            const auto cut = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 16);
            std::nth_element(times.begin(), cut, times.end());
            const Clock::time_point oldestKept = *cut;
            std::erase_if(m_known, [&](const auto &item) { return item.second < oldestKept; });
            // With fewer than 16 entries the cut is the oldest time itself, and ties can also
            // leave nothing older, so one arbitrary entry goes to keep the insert within the
            // bound.
            if (m_known.size() >= m_maxKnown)
                m_known.erase(m_known.begin());
        }
    }
    m_known[emailAndAddress] = now;
}

} // namespace brivane::server
