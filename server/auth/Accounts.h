#pragma once

#include "AccessTokens.h"
#include "LoginThrottle.h"
#include "audit/AuditLog.h"
#include "audit/AuditRepeatLimiter.h"
#include "store/UserStore.h"

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace brivane::server {

// Failure codes of sign-in and sign-up.
inline constexpr const char *InvalidCredentials = "INVALID_CREDENTIALS";
inline constexpr const char *TooManyAttempts = "TOO_MANY_ATTEMPTS";
inline constexpr const char *TooManySignUps = "TOO_MANY_SIGNUPS";
inline constexpr const char *AccountDisabled = "ACCOUNT_DISABLED";

struct SignIn
{
    UserRecord user;
    IssuedToken token;
};

// Where a sign-in came from, for the audit entry's detail.
enum class SignInChannel { Api, WebPage };

// Accounts and sign-in, shared by the API, the web sign-in page and the command line.
class Accounts
{
public:
    Accounts(UserStore &users, AccessTokens &tokens, LoginThrottle &throttle, AuditLog &auditLog)
        : m_users(users), m_tokens(tokens), m_throttle(throttle), m_auditLog(auditLog)
    {
    }

    // Checks the password (slowed down after repeated failures). Every attempt is audited.
    Expected<UserRecord> checkSignIn(std::string_view email, std::string_view password,
                                     const std::string &clientAddress, SignInChannel channel);
    // The same, and issues a token.
    Expected<SignIn> signIn(std::string_view email, std::string_view password,
                            const std::string &clientAddress, SignInChannel channel);
    // Creates an active account (EMAIL_TAKEN when the e-mail has one).
    Expected<UserRecord> createAccount(std::string_view email, std::string_view displayName,
                                       std::string_view password);
    // Creates an account from the sign-in page; slowed down after several from one address group. Issues no
    // token: whoever needs one gets it through its own exchange.
    Expected<UserRecord> signUp(std::string_view email, std::string_view displayName,
                                std::string_view password, const std::string &clientAddress);
    Expected<void> signOut(const std::string &userId, const std::string &tokenId,
                           const std::string &clientAddress);

    Expected<std::optional<UserRecord>> findUser(std::string_view userId) { return m_users.findById(userId); }

private:
    AuditEvent event(const char *action, const char *result, std::string userId, const std::string &address,
                     std::string detail) const;
    // Audits a refusal by the throttle, unless too many like it were audited lately.
    void recordRefusal(const char *action, const std::string &userId, const std::string &key,
                       const std::string &address, const std::string &detail,
                       LoginThrottle::Clock::time_point now);

    UserStore &m_users;
    AccessTokens &m_tokens;
    LoginThrottle &m_throttle;
    AuditLog &m_auditLog;
    AuditRepeatLimiter m_refusals;
};

// The user object of the API answers: id, email, displayName, status, createdAt.
nlohmann::json userJson(const UserRecord &user);

} // namespace brivane::server
