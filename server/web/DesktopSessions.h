#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brivane::server {

enum class HandoffStatus {
    Pending, // the sign-in page was opened for the id; nobody has signed in yet
    Ready, // signed in on the page; the app has not redeemed the code yet
    Expired, // unknown, redeemed, refused too often or out of time
};

// The desktop sign-ins in progress, by the app's request id. Opening the page registers the id with the app's
// S256 challenge; the first sign-in on the page stores the user and the hash of a one-time code, which only
// the holder of the challenge's verifier can redeem, once. No token exists until then. Memory only.
class DesktopSessions
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int MaxWrongTries = 3;

    explicit DesktopSessions(std::chrono::seconds lifetime = std::chrono::minutes(5),
                             std::size_t capacity = 10'000);

    // 8 to 128 characters of A-Z a-z 0-9 . _ - (a UUID, or the app's time-and-random fallback).
    static bool isValidRequestId(std::string_view requestId);

    // The page was opened. False when the id is taken: signed in already, or by another challenge.
    bool open(const std::string &requestId, const std::string &challenge, Clock::time_point now);
    // A user signed in on the page; `codeHash` is the hex SHA-256 of the code handed to the app. False when
    // the id is taken, so the first sign-in for an id wins.
    bool complete(const std::string &requestId, const std::string &challenge, const std::string &userId,
                  const std::string &codeHash, Clock::time_point now);
    HandoffStatus status(const std::string &requestId, Clock::time_point now);
    // The signed-in user's id for the right code and verifier, once. A wrong one counts against the entry,
    // which goes after MaxWrongTries.
    std::optional<std::string> redeem(const std::string &requestId, std::string_view code,
                                      std::string_view verifier, Clock::time_point now);

private:
    struct Entry
    {
        std::string challenge;
        std::string userId; // empty while pending
        std::string codeHash;
        Clock::time_point expiresAt;
        int wrongTries = 0;
    };
    void dropExpired(Clock::time_point now);
    void makeRoom();

    std::chrono::seconds m_lifetime;
    std::size_t m_capacity;
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
};

} // namespace brivane::server
