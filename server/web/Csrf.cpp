/*
 * Issues and checks the double-submit CSRF token: a cookie token is reused only when it has
 * exactly the shape of a fresh one, otherwise a new random one is made. A form passes only when
 * its field equals the cookie token, compared in constant time.
 */
#include "Csrf.h"

#include "core/Random.h"
#include "core/Sodium.h"
#include "http/UrlCoding.h"

#include <algorithm>

namespace brivane::server {

namespace {

constexpr std::size_t TokenBytes = 32;
constexpr std::size_t TokenLength = 43; // URL-safe Base64 of 32 bytes, no padding

bool wellFormed(const std::string &token)
{
    return token.size() == TokenLength && std::all_of(token.begin(), token.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '-' || c == '_';
           });
}

// The returned pointer points into cookies, so the caller must keep that list alive for as long as
// it uses the token.
const std::string *cookieToken(const HttpRequest &request, NameValueList &cookies)
{
    const std::string *header = request.header("cookie");
    if (!header)
        return nullptr;
    cookies = parseCookieHeader(*header);
    const std::string *token = findValue(cookies, CsrfCookieName);
    return token && wellFormed(*token) ? token : nullptr;
}

} // namespace

CsrfToken csrfTokenFor(const HttpRequest &request)
{
    NameValueList cookies;
    if (const std::string *token = cookieToken(request, cookies))
        return CsrfToken {*token, false};
    return CsrfToken {randomUrlSafeToken(TokenBytes), true};
}

std::string csrfCookie(const std::string &token, bool secure)
{
    return std::string(CsrfCookieName) + "=" + token + "; Path=/; HttpOnly; SameSite=Lax" +
        (secure ? "; Secure" : "");
}

bool csrfMatches(const HttpRequest &request, const std::string *formToken)
{
    NameValueList cookies;
    const std::string *token = cookieToken(request, cookies);
    // A missing cookie, a malformed cookie or an absent form field all fail before any comparison.
    return token && formToken && constantTimeEquals(*token, *formToken);
}

} // namespace brivane::server
