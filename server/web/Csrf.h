#pragma once

#include "http/HttpMessage.h"

#include <string>

namespace brivane::server {

inline constexpr const char *CsrfCookieName = "brivane_csrf";
inline constexpr const char *CsrfFieldName = "csrf_token";

// Double-submit protection for the web forms: a random token in a cookie that only this site can set, and
// the same token in a hidden field of every form. A cross-site form post carries the cookie but cannot read
// it, so it cannot fill in the field.
struct CsrfToken
{
    std::string value;
    bool isNew = false; // not in the request's cookie yet: the answer must set it
};

// The browser's token when it sent a well-formed one; otherwise a new one.
CsrfToken csrfTokenFor(const HttpRequest &request);
std::string csrfCookie(const std::string &token, bool secure);
// True when the form's field equals the cookie the browser sent.
bool csrfMatches(const HttpRequest &request, const std::string *formToken);

} // namespace brivane::server
