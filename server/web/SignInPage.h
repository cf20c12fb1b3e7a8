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
    std::string csrfToken;
    std::string email; // kept after a failed attempt; the password never is
    std::string displayName;
    std::string error; // already in the page's language
};

// The desktop sign-in page (or its create-account form).
std::string renderSignInPage(const SignInForm &form);

// The page that explains why a sign-in link was refused.
std::string renderRefusedLinkPage(SiteLanguage language, std::string_view message);

// "/desktop-auth?redirect=…&request_id=…", with "&mode=signup" for the create-account form.
std::string signInPageUrl(SiteLanguage language, std::string_view redirect, std::string_view requestId,
                          bool signUp);

} // namespace brivane::server
