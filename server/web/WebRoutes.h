#pragma once

#include "DesktopSessions.h"
#include "auth/AccessTokens.h"
#include "auth/Accounts.h"
#include "auth/PasswordWork.h"
#include "http/Router.h"

#include <string>

namespace brivane::server {

// The only place a browser sign-in may be sent to: the desktop app's own link.
inline constexpr const char *AuthCallbackUrl = "corvane://auth/callback";

struct WebSiteConfig
{
    std::string publicUrl; // the API base URL handed to the app as `serverUrl`
    bool signUpAllowed = false; // whether the sign-in page offers "create account"
    bool secureCookies = false; // the site is reached over HTTPS
    std::string siteUrl; // the site's address as browsers reach it; its forms are accepted from there only
};

// The web site: the desktop sign-in page ("/desktop-auth", "/zh/desktop-auth"), the app's status poll (GET)
// and code exchange (POST) at "/api/corvane-server/auth/desktop-session", and the small pages "/",
// "/settings", "/privacy-policy", "/terms-of-service" with their "/zh/…" forms. The app's access token is
// issued by the exchange only. The sign-in form is handled on `passwordWork`.
void addWebRoutes(Router &router, Accounts &accounts, AccessTokens &tokens, DesktopSessions &sessions,
                  PasswordWork &passwordWork, const WebSiteConfig &config);

} // namespace brivane::server
