#include "WebRoutes.h"

#include "Csrf.h"
#include "Html.h"
#include "SignInPage.h"
#include "auth/AccountRules.h"
#include "core/Log.h"
#include "http/Envelope.h"
#include "http/UrlCoding.h"

#include <memory>
#include <nlohmann/json.hpp>

namespace brivane::server {

namespace {

constexpr RouteOptions FormBody {16 * 1024};

std::string fieldOr(const NameValueList &fields, std::string_view name, std::string fallback = {})
{
    const std::string *value = findValue(fields, name);
    return value ? *value : fallback;
}

// Checks the link's redirect and request id; gives the refusal page when either is not acceptable.
std::optional<HttpResponse> refuseBadLink(SiteLanguage language, const std::string &redirect,
                                          const std::string &requestId)
{
    const SiteText &text = siteText(language);
    if (redirect != AuthCallbackUrl)
        return htmlResponse(400, renderRefusedLinkPage(language, text.foreignRedirect));
    if (!requestId.empty() && !DesktopSessions::isValidRequestId(requestId))
        return htmlResponse(400, renderRefusedLinkPage(language, text.badRequestId));
    return std::nullopt;
}

HttpResponse formPage(int status, const SignInForm &form, const CsrfToken &csrf, const WebSiteConfig &config)
{
    HttpResponse response = htmlResponse(status, renderSignInPage(form));
    if (csrf.isNew)
        response.withHeader("Set-Cookie", csrfCookie(csrf.value, config.secureCookies));
    return response;
}

HttpResponse showSignInPage(SiteLanguage language, const HttpRequest &request, const WebSiteConfig &config)
{
    const std::string redirect = request.query("redirect").value_or(AuthCallbackUrl);
    const std::string requestId = request.query("request_id").value_or("");
    if (auto refused = refuseBadLink(language, redirect, requestId))
        return std::move(*refused);

    const CsrfToken csrf = csrfTokenFor(request);
    SignInForm form;
    form.language = language;
    form.signUp = request.query("mode") == "signup";
    form.signUpAllowed = config.signUpAllowed;
    form.redirect = redirect;
    form.requestId = requestId;
    form.csrfToken = csrf.value;
    return formPage(200, form, csrf, config);
}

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

// The app's link with the sign-in result; the token travels only to the app's own scheme.
std::string callbackUrl(const DesktopSignInResult &result)
{
    return std::string(AuthCallbackUrl) + "?token=" + percentEncode(result.accessToken) +
        "&serverUrl=" + percentEncode(result.serverUrl) + "&userId=" + percentEncode(result.userId) +
        "&email=" + percentEncode(result.email) + "&displayName=" + percentEncode(result.displayName) +
        "&status=" + std::to_string(result.status);
}

HttpResponse submitSignInForm(SiteLanguage language, const HttpRequest &request, Accounts &accounts,
                              DesktopSessions &sessions, const WebSiteConfig &config)
{
    const SiteText &text = siteText(language);
    const NameValueList fields = parseQueryString(request.body);
    const std::string redirect = fieldOr(fields, "redirect", AuthCallbackUrl);
    const std::string requestId = fieldOr(fields, "request_id");
    if (auto refused = refuseBadLink(language, redirect, requestId))
        return std::move(*refused);

    const CsrfToken csrf = csrfTokenFor(request);
    SignInForm form;
    form.language = language;
    form.signUp = fieldOr(fields, "mode") == "signup";
    form.signUpAllowed = config.signUpAllowed;
    form.redirect = redirect;
    form.requestId = requestId;
    form.csrfToken = csrf.value;
    form.email = fieldOr(fields, "email");
    form.displayName = fieldOr(fields, "display_name");
    const std::string password = fieldOr(fields, "password");

    const auto refuse = [&](int status, const char *message) {
        form.error = message;
        return formPage(status, form, csrf, config);
    };
    if (!csrfMatches(request, findValue(fields, CsrfFieldName)))
        return refuse(403, text.formExpired);

    Expected<SignIn> signedIn = failure(codes::InternalError, "not attempted");
    if (form.signUp) {
        if (!config.signUpAllowed) {
            form.signUp = false;
            return refuse(403, text.signupClosed);
        }
        if (!checkEmail(normalizedEmail(form.email)))
            return refuse(400, text.invalidEmail);
        if (!cleanDisplayName(form.displayName))
            return refuse(400, text.invalidDisplayName);
        if (!checkNewPassword(password))
            return refuse(400, text.weakPassword);
        signedIn = accounts.signUp(form.email, form.displayName, password, request.clientAddress);
    } else {
        if (form.email.empty() || password.empty())
            return refuse(400, text.wrongCredentials);
        signedIn = accounts.signIn(form.email, password, request.clientAddress, SignInChannel::WebPage);
    }
    if (!signedIn) {
        const auto [status, message] = pageErrorFor(signedIn.error(), text);
        return refuse(status, message);
    }

    DesktopSignInResult result;
    result.accessToken = signedIn->token.token;
    result.serverUrl = config.publicUrl;
    result.userId = signedIn->user.id;
    result.email = signedIn->user.email;
    result.displayName = signedIn->user.displayName;
    result.status = signedIn->user.status;
    result.expiresAt = signedIn->token.expiresAt;
    const std::string location = callbackUrl(result);
    if (!requestId.empty())
        sessions.put(requestId, std::move(result), DesktopSessions::Clock::now());

    HttpResponse response = htmlResponse(302, {});
    response.withHeader("Location", location);
    return response;
}

// The app polls this while the user signs in: the number 0 with the result once it exists (and never again),
// 1 while there is none.
HttpResponse pollDesktopSession(const HttpRequest &request, DesktopSessions &sessions)
{
    const std::string requestId = request.query("request_id").value_or("");
    if (!DesktopSessions::isValidRequestId(requestId))
        return jsonResponse(400, {{"code", 2}, {"info", "invalid request_id"}, {"data", nullptr}});
    auto result = sessions.take(requestId, DesktopSessions::Clock::now());
    if (!result)
        return jsonResponse(200, {{"code", 1}, {"info", "pending"}, {"data", nullptr}});
    return jsonResponse(200,
                        {{"code", 0},
                         {"info", "OK"},
                         {"data",
                          {{"accessToken", result->accessToken},
                           {"serverUrl", result->serverUrl},
                           {"userId", result->userId},
                           {"email", result->email},
                           {"displayName", result->displayName},
                           {"status", result->status}}}});
}

// The answer to a form the password threads have no room for. The browser still holds the form: going back
// and sending it again is all it takes.
HttpResponse busyPage(SiteLanguage language)
{
    const SiteText &text = siteText(language);
    const std::string card =
        "<h1>" + escapeHtml(text.serverBusyTitle) + "</h1>" + paragraphs(text.serverBusy);
    const SiteText &other =
        siteText(language == SiteLanguage::English ? SiteLanguage::Chinese : SiteLanguage::English);
    HttpResponse response =
        htmlResponse(503, htmlPage(text, text.serverBusyTitle, card, std::string(other.pathPrefix) + "/"));
    response.withHeader("Retry-After", "1");
    return response;
}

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

void addWebRoutes(Router &router, Accounts &accounts, DesktopSessions &sessions, PasswordWork &passwordWork,
                  const WebSiteConfig &config)
{
    for (const SiteLanguage language : {SiteLanguage::English, SiteLanguage::Chinese}) {
        const std::string prefix = siteText(language).pathPrefix;

        router.addPublic(HttpMethod::Get, prefix + "/desktop-auth",
                         [language, config](const HttpRequest &request) {
                             return showSignInPage(language, request, config);
                         });
        // The form may check or hash a password: it is handled on the password threads.
        router.addPublicAsync(
            HttpMethod::Post, prefix + "/desktop-auth",
            [language, config, &accounts, &sessions, &passwordWork](const HttpRequest &request,
                                                                    Responder respond) {
                auto posted = std::make_shared<const HttpRequest>(request);
                const bool queued = passwordWork.submitAnswer(
                    [=, &accounts, &sessions] {
                        return submitSignInForm(language, *posted, accounts, sessions, config);
                    },
                    respond);
                if (!queued)
                    respond(busyPage(language));
            },
            FormBody);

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
        if (!prefix.empty()) {
            router.addPublic(HttpMethod::Get, prefix, [language](const HttpRequest &) {
                return infoPage(language, &SiteText::homeTitle, &SiteText::homeBody, "/");
            });
        }
    }

    router.addPublic(
        HttpMethod::Get, "/api/corvane-server/auth/desktop-session",
        [&sessions](const HttpRequest &request) { return pollDesktopSession(request, sessions); });
}

} // namespace brivane::server
