#pragma once

#include "SiteText.h"

#include <string>
#include <string_view>

namespace brivane::server {

struct SignInForm
{
    SiteLanguage language = SiteLanguage::English;
    bool signUp = false;
    bool signUpAllowed = false;
    std::string redirect;
    std::string requestId;
    std::string codeChallenge; // the app's S256 challenge; only with a request id
    std::string csrfToken;
    std::string email; // kept after a failed attempt; the password never is
    std::string displayName;
    std::string error; // already in the page's language
};

// The desktop sign-in page (or its create-account form).
std::string renderSignInPage(const SignInForm &form);

// The page that explains why a sign-in link was refused.
std::string renderRefusedLinkPage(SiteLanguage language, std::string_view message);

// After the sign-in: the way back to the app, as a button and as a link to copy, for a browser that did not
// follow the redirect.
std::string renderReturnToAppPage(SiteLanguage language, std::string_view appLink);

// A page with a title and a message only.
std::string renderNoticePage(SiteLanguage language, std::string_view title, std::string_view message);

// "/desktop-auth?redirect=…&request_id=…&code_challenge=…&code_challenge_method=S256", with "&mode=signup"
// for the create-account form.
std::string signInPageUrl(SiteLanguage language, std::string_view redirect, std::string_view requestId,
                          std::string_view codeChallenge, bool signUp);

} // namespace brivane::server
