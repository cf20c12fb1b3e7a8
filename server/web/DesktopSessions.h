#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brivane::server {

// What the desktop app receives when the browser sign-in for its request id has finished.
struct DesktopSignInResult
{
    std::string accessToken;
    std::string serverUrl;
    std::string userId;
    std::string email;
    std::string displayName;
    int status = 1;
    std::int64_t expiresAt = 0;
};

// Sign-in results waiting for the desktop app's poll, by request id: each is handed out once and forgotten
// after `keepFor`. Memory only, so the token in the clear never reaches the database.
class DesktopSessions
{
public:
    using Clock = std::chrono::steady_clock;

    explicit DesktopSessions(std::chrono::seconds keepFor = std::chrono::minutes(5),
                             std::size_t capacity = 10'000);

    // 8 to 128 characters of A-Z a-z 0-9 . _ - (a UUID, or the app's time-and-random fallback).
    static bool isValidRequestId(std::string_view requestId);

    // A later result for the same id replaces the earlier one.
    void put(const std::string &requestId, DesktopSignInResult result, Clock::time_point now);
    // The result once; nullopt while none is waiting (not yet signed in, already taken, expired).
    std::optional<DesktopSignInResult> take(const std::string &requestId, Clock::time_point now);

private:
    struct Waiting
    {
        DesktopSignInResult result;
        Clock::time_point expiresAt;
    };
    void dropExpired(Clock::time_point now);

    std::chrono::seconds m_keepFor;
    std::size_t m_capacity;
    std::mutex m_mutex;
    std::unordered_map<std::string, Waiting> m_waiting;
};

} // namespace brivane::server
