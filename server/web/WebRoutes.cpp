/*
 * Registers the web site's routes in both languages: the desktop sign-in page and its form post,
 * the info pages, and the app's poll and code exchange. A hand-off runs in order. Opening the page
 * registers the request id with the app's challenge. The form post checks origin, link, CSRF and
 * credentials, then stores the user with the hash of a fresh one-time code and redirects to the
 * app with that code. The app polls for readiness and trades code plus verifier for an access
 * token. DesktopSessions is the only state shared across these steps. Password work runs on
 * separate threads.
 */
#include "WebRoutes.h"

#include "Csrf.h"
#include "FormOrigin.h"
#include "Html.h"
#include "Pkce.h"
#include "SignInPage.h"
#include "auth/AccountRules.h"
#include "core/Log.h"
#include "core/Random.h"
#include "core/Sodium.h"
#include "http/Envelope.h"
#include "http/JsonBody.h"
#include "http/UrlCoding.h"

#include <memory>
#include <nlohmann/json.hpp>

namespace brivane::server {

namespace {

// Passed with the form post route and with the exchange route. The exchange gets the smaller
// figure because its JSON holds only three strings of at most 128 characters.
constexpr RouteOptions FormBody {16 * 1024};
constexpr RouteOptions ExchangeBody {4 * 1024};
// 256 bits: the one-time code handed to the app in its link.
constexpr std::size_t CodeBytes = 32;
// Shared by the GET that polls the status and the POST that exchanges the code.
constexpr const char *HandoffPath = "/api/corvane-server/auth/desktop-session";

std::string fieldOr(const NameValueList &fields, std::string_view name, std::string fallback = {})
{
    // Only a missing field gets the fallback. A field sent empty stays empty, so an empty redirect
    // is refused instead of defaulting to the callback.
    const std::string *value = findValue(fields, name);
    return value ? *value : fallback;
}

// What the app's link carries to the page, and the form back.
struct HandoffLink
{
    std::string redirect;
    std::string requestId;
    std::string challenge;
    std::string challengeMethod;
};

// Checks the link's redirect, request id and proof key; gives the refusal page when one is not acceptable.
// Without a request id the page signs in to the site only, so it needs no proof key.
std::optional<HttpResponse> refuseBadLink(SiteLanguage language, const HandoffLink &link)
{
    const SiteText &text = siteText(language);
    // An exact string comparison: any other redirect, including a variant in case or encoding, is
    // refused. The check runs even without a request id.
    if (link.redirect != AuthCallbackUrl)
        return htmlResponse(400, renderRefusedLinkPage(language, text.foreignRedirect));
    if (link.requestId.empty())
        return std::nullopt;
    if (!DesktopSessions::isValidRequestId(link.requestId))
        return htmlResponse(400, renderRefusedLinkPage(language, text.badRequestId));
    // The method must be exactly "S256", and the challenge must be exactly 43 URL-safe Base64
    // characters.
    if (link.challengeMethod != "S256" || !isWellFormedChallenge(link.challenge))
        return htmlResponse(400, renderRefusedLinkPage(language, text.badChallenge));
    return std::nullopt;
}

HttpResponse handoffTaken(SiteLanguage language)
{
    return htmlResponse(409, renderRefusedLinkPage(language, siteText(language).handoffTaken));
}

HttpResponse formPage(int status, const SignInForm &form, const CsrfToken &csrf, const WebSiteConfig &config)
{
    HttpResponse response = htmlResponse(status, renderSignInPage(form));
    // The cookie is set only when the token is new, so the cookie and the hidden field always
    // carry the same value.
    if (csrf.isNew)
        response.withHeader("Set-Cookie", csrfCookie(csrf.value, config.secureCookies));
    return response;
}

HttpResponse showSignInPage(SiteLanguage language, const HttpRequest &request, DesktopSessions &sessions,
                            const WebSiteConfig &config)
{
    const HandoffLink link {
        request.query("redirect").value_or(AuthCallbackUrl), request.query("request_id").value_or(""),
        request.query("code_challenge").value_or(""), request.query("code_challenge_method").value_or("")};
    if (auto refused = refuseBadLink(language, link))
        return std::move(*refused);
    // Registered now so that the app's poll knows the id; a reload with the same link shows the form again.
    if (!link.requestId.empty() &&
        !sessions.open(link.requestId, link.challenge, DesktopSessions::Clock::now()))
        return handoffTaken(language);

    const CsrfToken csrf = csrfTokenFor(request);
    SignInForm form;
    form.language = language;
    form.signUp = request.query("mode") == "signup";
    form.signUpAllowed = config.signUpAllowed;
    form.redirect = link.redirect;
    form.requestId = link.requestId;
    form.codeChallenge = link.challenge;
    form.csrfToken = csrf.value;
    return formPage(200, form, csrf, config);
}

// Maps account failures to a status and a page message. Codes not listed are logged and shown only
// as the generic server-trouble text with 500, so internal messages never reach the page.
std::pair<int, const char *> pageErrorFor(const Failure &failure, const SiteText &text)
{
    if (failure.code == InvalidCredentials)
        return {401, text.wrongCredentials};
    if (failure.code == TooManyAttempts)
        return {429, text.tooManyAttempts};
    if (failure.code == TooManySignUps)
        return {429, text.tooManySignUps};
    if (failure.code == AccountDisabled)
        return {403, text.accountDisabled};
    if (failure.code == EmailTaken)
        return {409, text.emailTaken};
    log::error("internal_failure", {{"code", failure.code}, {"message", failure.message}});
    return {500, text.serverTrouble};
}

// The app's link: the request id and the one-time code, nothing about the user.
std::string appLink(const std::string &requestId, const std::string &code)
{
    // For example, id "abc12345" and code "XyZ" give AuthCallbackUrl +
    // "?request_id=abc12345&code=XyZ". Both values are percent-encoded.
    return std::string(AuthCallbackUrl) + "?request_id=" + percentEncode(requestId) +
        "&code=" + percentEncode(code);
}

HttpResponse submitSignInForm(SiteLanguage language, const HttpRequest &request, Accounts &accounts,
                              DesktopSessions &sessions, const WebSiteConfig &config)
{
    const SiteText &text = siteText(language);
    // Runs first, before the body is even parsed. A foreign page gets a plain notice page, not the
    // form, so nothing from its post is echoed back.
    if (!isOwnFormPost(request, originOf(config.siteUrl)))
        return htmlResponse(403, renderNoticePage(language, text.foreignFormTitle, text.foreignForm));

    // The form arrives URL-encoded, so the query-string parser reads the body.
    const NameValueList fields = parseQueryString(request.body);
    const HandoffLink link {fieldOr(fields, "redirect", AuthCallbackUrl), fieldOr(fields, "request_id"),
                            fieldOr(fields, "code_challenge"), fieldOr(fields, "code_challenge_method")};
    // The link is checked again from the hidden fields, because a post can carry values that never
    // came from a checked page.
    if (auto refused = refuseBadLink(language, link))
        return std::move(*refused);

    const CsrfToken csrf = csrfTokenFor(request);
    SignInForm form;
    form.language = language;
    form.signUp = fieldOr(fields, "mode") == "signup";
    form.signUpAllowed = config.signUpAllowed;
    form.redirect = link.redirect;
    form.requestId = link.requestId;
    form.codeChallenge = link.challenge;
    form.csrfToken = csrf.value;
    form.email = fieldOr(fields, "email");
    form.displayName = fieldOr(fields, "display_name");
    // Kept outside `form` so that no page ever renders it back.
    const std::string password = fieldOr(fields, "password");

    // Each refusal re-renders the form with the entered e-mail and name, the same CSRF token and
    // the given message.
    const auto refuse = [&](int status, const char *message) {
        form.error = message;
        return formPage(status, form, csrf, config);
    };
    if (!csrfMatches(request, findValue(fields, CsrfFieldName)))
        return refuse(403, text.formExpired);
    // Checked before the password so that a finished hand-off does not make a second account or sign-in.
    if (!link.requestId.empty() &&
        sessions.status(link.requestId, DesktopSessions::Clock::now()) == HandoffStatus::Ready)
        return handoffTaken(language);

    // No token here: the app gets its own from the code exchange.
    Expected<UserRecord> signedIn = failure(codes::InternalError, "not attempted");
    if (form.signUp) {
        if (!config.signUpAllowed) {
            // Cleared so the re-rendered page shows the sign-in form and posts mode=signin.
            form.signUp = false;
            return refuse(403, text.signupClosed);
        }
        // The checks run in order and the first one that fails decides the message. No account is
        // created until all of them pass.
        if (!checkEmail(normalizedEmail(form.email)))
            return refuse(400, text.invalidEmail);
        if (!cleanDisplayName(form.displayName))
            return refuse(400, text.invalidDisplayName);
        if (!checkNewPassword(password))
            return refuse(400, text.weakPassword);
        signedIn = accounts.signUp(form.email, form.displayName, password, request.clientAddress);
    } else {
        // Empty fields get the same message as wrong credentials.
        if (form.email.empty() || password.empty())
            return refuse(400, text.wrongCredentials);
        signedIn = accounts.checkSignIn(form.email, password, request.clientAddress, SignInChannel::WebPage);
    }
    if (!signedIn) {
        const auto [status, message] = pageErrorFor(signedIn.error(), text);
        return refuse(status, message);
    }

    if (link.requestId.empty())
        return htmlResponse(200, renderNoticePage(language, text.webSignedInTitle, text.webSignedInBody));

    // The 32 random bytes reach the app only through the redirect link. Sessions store only the
    // SHA-256 hex, so the stored value cannot be redeemed on its own.
    const std::string code = randomUrlSafeToken(CodeBytes);
    // complete refuses when the id is taken, for example when another sign-in for the same id
    // finished after the status check above. The user is then signed in on the site, but nothing
    // is handed over.
    if (!sessions.complete(link.requestId, link.challenge, signedIn->id, sha256Hex(code),
                           DesktopSessions::Clock::now()))
        return handoffTaken(language);
    const std::string location = appLink(link.requestId, code);
    // A 302 to the app's scheme. The body is the fallback page for a browser that does not follow
    // it.
    HttpResponse response = htmlResponse(302, renderReturnToAppPage(language, location));
    response.withHeader("Location", location);
    return response;
}

const char *statusName(HandoffStatus status)
{
    // No default branch, so every enum value is handled here. Expired and any out-of-range value
    // both fall through to "expired".
    switch (status) {
    case HandoffStatus::Pending:
        return "pending";
    case HandoffStatus::Ready:
        return "ready";
    case HandoffStatus::Expired:
        break;
    }
    return "expired";
}

// The app polls this while the user signs in. It learns the state of its request only: the code reaches it
// through its own link, never here.
HttpResponse pollDesktopSession(const HttpRequest &request, DesktopSessions &sessions)
{
    const std::string requestId = request.query("request_id").value_or("");
    // A malformed id is reported as expired instead of as an error, so the poll always answers 200
    // with a status.
    const HandoffStatus status = DesktopSessions::isValidRequestId(requestId)
        ? sessions.status(requestId, DesktopSessions::Clock::now())
        : HandoffStatus::Expired;
    HttpResponse response = jsonResponse(200, {{"code", 1}, {"info", statusName(status)}});
    response.withHeader("Cache-Control", "no-store");
    return response;
}

HttpResponse exchangeRefused()
{
    // Every refusal gives this same answer, so the caller cannot tell which of id, code, verifier
    // or user was wrong.
    HttpResponse response = jsonResponse(400, {{"code", 1}, {"info", "invalid"}});
    response.withHeader("Cache-Control", "no-store");
    return response;
}

// The app trades the code from its link and the verifier it kept for the access token, once.
HttpResponse exchangeDesktopCode(const HttpRequest &request, Accounts &accounts, AccessTokens &tokens,
                                 DesktopSessions &sessions, const WebSiteConfig &config)
{
    auto body = JsonBody::parse(request.body);
    if (!body)
        return exchangeRefused();
    // Each string is limited to 128 characters. failure() is checked once after all three reads,
    // covering missing, non-string or over-long fields.
    const std::string requestId = body->requiredString("request_id", 128);
    const std::string code = body->requiredString("code", 128);
    const std::string verifier = body->requiredString("code_verifier", 128);
    if (body->failure() || !DesktopSessions::isValidRequestId(requestId))
        return exchangeRefused();

    const std::optional<std::string> userId =
        sessions.redeem(requestId, code, verifier, DesktopSessions::Clock::now());
    if (!userId)
        return exchangeRefused();
    auto user = accounts.findUser(*userId);
    // Runs after redeem has used up the entry. A lookup error, a user that no longer exists or a
    // non-active account therefore means the app must start a new sign-in.
    if (!user || !*user || (*user)->status != UserStatusActive)
        return exchangeRefused();
    // The only place in this file that issues an access token.
    auto token = tokens.issue(*userId);
    if (!token) {
        log::error("internal_failure", {{"code", token.error().code}, {"message", token.error().message}});
        return jsonResponse(500, {{"code", 1}, {"info", "server error"}});
    }
    HttpResponse response = jsonResponse(200,
                                         {{"code", 0},
                                          {"data",
                                           {{"accessToken", token->token},
                                            {"serverUrl", config.publicUrl},
                                            {"userId", (*user)->id},
                                            {"email", (*user)->email},
                                            {"displayName", (*user)->displayName},
                                            {"status", (*user)->status}}}});
    response.withHeader("Cache-Control", "no-store");
    return response;
}

// The answer to a form the password threads have no room for. The browser still holds the form: going back
// and sending it again is all it takes.
HttpResponse busyPage(SiteLanguage language)
{
    const SiteText &text = siteText(language);
    const std::string card =
        "<h1>" + escapeHtml(text.serverBusyTitle) + "</h1>" + paragraphs(text.serverBusy);
    // The link goes to the other language's home page, since a busy answer has no page of its own
    // to mirror.
    const SiteText &other =
        siteText(language == SiteLanguage::English ? SiteLanguage::Chinese : SiteLanguage::English);
    HttpResponse response =
        htmlResponse(503, htmlPage(text, text.serverBusyTitle, card, std::string(other.pathPrefix) + "/"));
    // One second, because going back and resending the form is all the user needs to do.
    response.withHeader("Retry-After", "1");
    return response;
}

// title and body are pointers to members, so the same function serves every info page in either
// language. The other-language link goes to the same path under the other prefix.
HttpResponse infoPage(SiteLanguage language, const char *SiteText::*title, const char *SiteText::*body,
                      std::string_view path)
{
    const SiteText &text = siteText(language);
    const SiteText &other =
        siteText(language == SiteLanguage::English ? SiteLanguage::Chinese : SiteLanguage::English);
    const std::string card = "<h1>" + escapeHtml(text.*title) + "</h1>" + paragraphs(text.*body);
    return htmlResponse(200,
                        htmlPage(text, text.*title, card, std::string(other.pathPrefix) + std::string(path)));
}

} // namespace

void addWebRoutes(Router &router, Accounts &accounts, AccessTokens &tokens, DesktopSessions &sessions,
                  PasswordWork &passwordWork, const WebSiteConfig &config)
{
    // Each route is registered twice: at the root for English and under "/zh" for Chinese.
    for (const SiteLanguage language : {SiteLanguage::English, SiteLanguage::Chinese}) {
        const std::string prefix = siteText(language).pathPrefix;

        router.addPublic(HttpMethod::Get, prefix + "/desktop-auth",
                         [language, config, &sessions](const HttpRequest &request) {
                             return showSignInPage(language, request, sessions, config);
                         });
        // The form may check or hash a password: it is handled on the password threads.
        router.addPublicAsync(
            HttpMethod::Post, prefix + "/desktop-auth",
            [language, config, &accounts, &sessions, &passwordWork](const HttpRequest &request,
                                                                    Responder respond) {
                // The handler runs later on a password thread, so it gets its own shared copy of
                // the request rather than a reference to this call's request.
                auto posted = std::make_shared<const HttpRequest>(request);
                const bool queued = passwordWork.submitAnswer(
                    [=, &accounts, &sessions] {
                        return submitSignInForm(language, *posted, accounts, sessions, config);
                    },
                    respond);
                // When the password work queue refuses the job, the browser gets the 503 busy page
                // at once.
                if (!queued)
                    respond(busyPage(language));
            },
            FormBody);

        // Each entry pairs a path with the SiteText fields holding its title and body.
        const struct
        {
            const char *path;
            const char *SiteText::*title;
            const char *SiteText::*body;
        } pages[] = {
            {"/", &SiteText::homeTitle, &SiteText::homeBody},
            {"/settings", &SiteText::settingsTitle, &SiteText::settingsBody},
            {"/privacy-policy", &SiteText::privacyTitle, &SiteText::privacyBody},
            {"/terms-of-service", &SiteText::termsTitle, &SiteText::termsBody},
        };
        for (const auto &page : pages) {
            const std::string path = page.path;
            router.addPublic(HttpMethod::Get, prefix + path,
                             [language, title = page.title, body = page.body, path](const HttpRequest &) {
                                 return infoPage(language, title, body, path);
                             });
        }
        // Also serves "/zh" without a trailing slash as the Chinese home page. The English prefix
        // is empty, so this is skipped for English.
        if (!prefix.empty()) {
            router.addPublic(HttpMethod::Get, prefix, [language](const HttpRequest &) {
                return infoPage(language, &SiteText::homeTitle, &SiteText::homeBody, "/");
            });
        }
    }

    // The app's own calls, without cookies: not forms, so the site's origin and CSRF checks do not apply.
    router.addPublic(HttpMethod::Get, HandoffPath, [&sessions](const HttpRequest &request) {
        return pollDesktopSession(request, sessions);
    });
    router.addPublic(
        HttpMethod::Post, HandoffPath,
        [&accounts, &tokens, &sessions, config](const HttpRequest &request) {
            return exchangeDesktopCode(request, accounts, tokens, sessions, config);
        },
        ExchangeBody);
}

} // namespace brivane::server
