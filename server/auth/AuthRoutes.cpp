/*
 * Puts the account routes on the router. Login is public and asynchronous, me and logout need a
 * bearer token, and the last route answers every call with NOT_SUPPORTED. Login parses the JSON
 * body on the calling thread, then hands the password check and the token issue to PasswordWork,
 * whose answer goes back through the Responder. When the queue refuses the job, the responder is
 * called at once with a busy error.
 */
#include "AuthRoutes.h"

#include "AccountRules.h"
#include "core/Time.h"
#include "http/Envelope.h"
#include "http/JsonBody.h"

#include <nlohmann/json.hpp>

namespace brivane::server {

namespace {

// Route option shared by the POST routes here; 16 * 1024 = 16384.
constexpr RouteOptions SmallBody {16 * 1024};

// Reads the body here and checks the password on the password threads; the answer goes out from there.
void login(Accounts &accounts, PasswordWork &passwordWork, const HttpRequest &request, Responder respond)
{
    auto body = JsonBody::parse(request.body);
    if (!body) {
        respond(failureResponse(body.error()));
        return;
    }
    // A raw e-mail of up to 4 × 254 = 1016 bytes is read here, before trimming and lower-casing.
    std::string email = body->requiredString("email", MaxEmailBytes * 4);
    std::string password = body->requiredString("password", MaxPasswordBytes);
    // requiredString records a problem instead of returning early, so both fields are read before
    // failure() is looked at.
    if (const auto &problem = body->failure()) {
        respond(failureResponse(*problem));
        return;
    }

    // The job owns copies of email, password and the client address, since it can run after this
    // handler has returned. accounts is held by reference and must outlive the queued work.
    const bool queued = passwordWork.submitAnswer(
        [&accounts, email = std::move(email), password = std::move(password),
         clientAddress = request.clientAddress] {
            auto signedIn = accounts.signIn(email, password, clientAddress, SignInChannel::Api);
            if (!signedIn)
                return failureResponse(signedIn.error());
            return envelopeOk({{"accessToken", signedIn->token.token},
                               {"tokenType", "Bearer"},
                               {"expiresAt", isoTimeFromMicros(signedIn->token.expiresAt)},
                               {"user", userJson(signedIn->user)}});
        },
        respond);
    // When the queue refuses the job, the client gets the busy failure at once and no check takes
    // place.
    if (!queued)
        respond(failureResponse(passwordWorkBusy()));
}

HttpResponse me(Accounts &accounts, const Caller &caller)
{
    auto user = accounts.findUser(caller.userId);
    if (!user)
        return failureResponse(user.error());
    // A valid token whose user no longer exists gets the same 401 as a bad token.
    if (!*user)
        return envelopeError(401, codes::Unauthorized, "Invalid or expired access token");
    return envelopeOk(userJson(**user));
}

} // namespace

void addAuthRoutes(Router &router, Accounts &accounts, PasswordWork &passwordWork)
{
    router.addPublicAsync(
        HttpMethod::Post, "/api/v1/auth/login",
        [&accounts, &passwordWork](const HttpRequest &request, Responder respond) {
            login(accounts, passwordWork, request, std::move(respond));
        },
        SmallBody);

    router.addAuthenticated(
        HttpMethod::Get, "/api/v1/auth/me",
        [&accounts](const HttpRequest &, const Caller &caller) { return me(accounts, caller); });

    router.addAuthenticated(
        HttpMethod::Post, "/api/v1/auth/logout",
        [&accounts](const HttpRequest &request, const Caller &caller) {
            auto done = accounts.signOut(caller.userId, caller.tokenId, request.clientAddress);
            if (!done)
                return failureResponse(done.error());
            // Success answers with null data.
            return envelopeOk(nullptr);
        },
        SmallBody);

    // Google's identity service is not reachable from a self-hosted server; say so plainly.
    router.addPublic(
        HttpMethod::Post, "/api/v1/auth/google",
        [](const HttpRequest &) {
            // The NOT_SUPPORTED error travels inside the envelope with HTTP status 200.
            return envelopeError(200, codes::NotSupported,
                                 "Google sign-in is not supported by this Brivane Server. Sign in with your "
                                 "e-mail and password instead.");
        },
        SmallBody);
}

} // namespace brivane::server
