/*
 * Carries out sign-in, sign-up and sign-out over the user store, the token issuer, the login
 * throttle and the audit log. checkSignIn asks the throttle first, then verifies the password, and
 * reports the outcome back to the throttle; signIn adds a token on top. signUp wraps createAccount
 * in the same order with the sign-up limit, and createAccount validates the input, hashes the
 * password and inserts the user. Throttle refusals are audited through m_refusals, so repeats are
 * sampled and carry a count of those left out.
 */
#include "Accounts.h"

#include "AccountRules.h"
#include "PasswordHasher.h"
#include "core/AddressGroup.h"
#include "core/Random.h"
#include "core/Time.h"

#include <nlohmann/json.hpp>

namespace brivane::server {

namespace {

const char *channelName(SignInChannel channel)
{
    return channel == SignInChannel::Api ? "api" : "web sign-in page";
}

std::string tryAgainIn(std::chrono::seconds wait)
{
    return "Try again in " + std::to_string(wait.count()) + (wait.count() == 1 ? " second." : " seconds.");
}

} // namespace

AuditEvent Accounts::event(const char *action, const char *result, std::string userId,
                           const std::string &address, std::string detail) const
{
    // connectionId stays empty for these events.
    return AuditEvent {action, result, std::move(userId), {}, address, std::move(detail)};
}

void Accounts::recordRefusal(const char *action, const std::string &userId, const std::string &key,
                             const std::string &address, const std::string &detail,
                             LoginThrottle::Clock::time_point now)
{
    // Written only when the limiter admits this key. The detail then carries how many refusals
    // went unwritten before it.
    if (const auto leftOut = m_refusals.admit(key, now))
        m_auditLog.record(event(action, audit::Blocked, userId, address, withLeftOutCount(detail, *leftOut)));
}

Expected<UserRecord> Accounts::checkSignIn(std::string_view rawEmail, std::string_view password,
                                           const std::string &clientAddress, SignInChannel channel)
{
    const std::string email = normalizedEmail(rawEmail);
    const std::string via = std::string("via ") + channelName(channel);
    const auto now = LoginThrottle::Clock::now();

    auto found = m_users.findByEmail(email);
    if (!found)
        return found.error();
    // An unknown e-mail carries on with an empty userId, so it is throttled and audited like a
    // known one.
    const std::string userId = *found ? (*found)->id : std::string();

    // The throttle is asked before any password work, so a refused attempt costs no hashing and is
    // not counted as a failure.
    if (const auto wait = m_throttle.waitBefore(email, clientAddress, now); wait.count() > 0) {
        // The limiter key joins the action, the e-mail and the address group with line breaks, so
        // refusals are sampled per e-mail per network.
        recordRefusal(audit::Login, userId, "login\n" + email + '\n' + addressGroupKey(clientAddress),
                      clientAddress, "too many failed sign-ins " + via, now);
        return failure(TooManyAttempts, "Too many failed sign-ins. " + tryAgainIn(wait));
    }

    bool passwordMatches = false;
    // The password is handled on both branches, whether or not the e-mail has an account.
    if (*found)
        passwordMatches = verifyPassword((*found)->passwordHash, password);
    else
        spendPasswordCheck(password);
    if (!passwordMatches) {
        // A wrong password and an unknown e-mail are counted and answered the same way.
        m_throttle.recordFailure(email, clientAddress, now);
        m_auditLog.record(event(audit::Login, audit::Failed, userId, clientAddress, "wrong password " + via));
        return failure(InvalidCredentials, "Incorrect e-mail or password");
    }
    const UserRecord &user = **found;
    // Status is checked only after the password matched, so only someone who knows the password
    // learns that the account is disabled. This case is not recorded as a throttle failure.
    if (user.status != UserStatusActive) {
        m_auditLog.record(
            event(audit::Login, audit::Blocked, userId, clientAddress, "account disabled " + via));
        return failure(AccountDisabled, "This account is disabled");
    }

    // Success clears this pair's count and marks the network known, which frees it from the wider
    // waits.
    m_throttle.recordSuccess(email, clientAddress, now);
    m_auditLog.record(event(audit::Login, audit::Success, user.id, clientAddress, "signed in " + via));
    return user;
}

Expected<SignIn> Accounts::signIn(std::string_view email, std::string_view password,
                                  const std::string &clientAddress, SignInChannel channel)
{
    auto user = checkSignIn(email, password, clientAddress, channel);
    if (!user)
        return user.error();
    // Issuing the token can still fail after the success was audited and the throttle was reset.
    auto token = m_tokens.issue(user->id);
    if (!token)
        return token.error();
    return SignIn {std::move(*user), std::move(*token)};
}

Expected<UserRecord> Accounts::createAccount(std::string_view rawEmail, std::string_view rawDisplayName,
                                             std::string_view password)
{
    const std::string email = normalizedEmail(rawEmail);
    // The checks run in this order, e-mail, display name, then password, and that order decides
    // which error is reported. Nothing is hashed unless all three pass.
    if (auto valid = checkEmail(email); !valid)
        return valid.error();
    auto displayName = cleanDisplayName(rawDisplayName);
    if (!displayName)
        return displayName.error();
    if (auto strong = checkNewPassword(password); !strong)
        return strong.error();
    auto hash = hashPassword(password);
    if (!hash)
        return hash.error();

    UserRecord user;
    user.id = newUuid();
    user.email = email;
    user.displayName = std::move(*displayName);
    user.passwordHash = std::move(*hash);
    user.status = UserStatusActive;
    user.createdAt = user.updatedAt = nowMicros();
    // The store's error is passed on unchanged. signUp relies on it carrying EmailTaken for a
    // duplicate e-mail.
    if (auto inserted = m_users.insert(user); !inserted)
        return inserted.error();
    return user;
}

Expected<UserRecord> Accounts::signUp(std::string_view email, std::string_view displayName,
                                      std::string_view password, const std::string &clientAddress)
{
    const auto now = LoginThrottle::Clock::now();
    // Sign-ups are limited per address group only.
    if (const auto wait = m_throttle.waitBeforeSignUp(clientAddress, now); wait.count() > 0) {
        recordRefusal(audit::Signup, {}, "signup\n" + addressGroupKey(clientAddress), clientAddress,
                      "too many accounts created from this network on the web sign-in page", now);
        return failure(TooManySignUps,
                       "Too many accounts were created from your network. " + tryAgainIn(wait));
    }
    // Invalid input fails before hashing and is not counted. A taken e-mail is counted, so probing
    // for existing accounts also uses up the allowance.
    auto user = createAccount(email, displayName, password);
    // Counts every attempt that got as far as hashing the password.
    if (user || user.error().code == EmailTaken)
        m_throttle.recordSignUp(clientAddress, now);
    if (!user)
        return user.error();
    m_auditLog.record(event(audit::Signup, audit::Success, user->id, clientAddress,
                            "account created on the web sign-in page"));
    return user;
}

Expected<void> Accounts::signOut(const std::string &userId, const std::string &tokenId,
                                 const std::string &clientAddress)
{
    // When revoking fails, the sign-out is not audited and the error is returned as is.
    if (auto revoked = m_tokens.revoke(tokenId); !revoked)
        return revoked;
    m_auditLog.record(event(audit::Logout, audit::Success, userId, clientAddress, "access token revoked"));
    return {};
}

nlohmann::json userJson(const UserRecord &user)
{
    // The password hash is not part of the answer.
    return {{"id", user.id},
            {"email", user.email},
            {"displayName", user.displayName},
            {"status", user.status},
            {"createdAt", isoTimeFromMicros(user.createdAt)}};
}

} // namespace brivane::server
