/*
 * Declares SiteText, the record of every text the web pages show in one language, and siteText,
 * which returns the table for a language. Fields are plain C strings read by pointer-to-member in
 * the route code, so info pages can pick their title and body generically.
 */
#pragma once

#include <string_view>

namespace brivane::server {

// Only two languages are assumed: the route and page code flip between exactly these two values.
enum class SiteLanguage { English, Chinese };

// Every text of the web site, in one language.
struct SiteText
{
    // Written into the <html lang> attribute without escaping.
    const char *htmlLang;
    // Prepended to every route and footer link. htmlPage also infers the other language from
    // whether it is empty.
    const char *pathPrefix; // "" or "/zh"
    // Shown in the footer beside the other-language link.
    const char *otherLanguageName; // the label of the link to the other language

    // sign-in page
    const char *signInTitle;
    const char *signInSubtitle;
    const char *signUpTitle;
    const char *signUpSubtitle;
    const char *emailLabel;
    const char *passwordLabel;
    const char *newPasswordLabel;
    const char *displayNameLabel;
    const char *signInButton;
    const char *signUpButton;
    const char *toSignUp;
    const char *toSignIn;
    // Shown under the form to warn that the browser will hand over to the app.
    const char *handoffNote;

    // sign-in page errors
    const char *wrongCredentials;
    const char *tooManyAttempts;
    const char *accountDisabled;
    const char *emailTaken;
    const char *invalidEmail;
    const char *weakPassword;
    const char *invalidDisplayName;
    const char *signupClosed;
    const char *formExpired;
    const char *serverTrouble;
    const char *tooManySignUps;
    const char *serverBusyTitle;
    // Shown with a 503 when the password threads cannot take the form.
    const char *serverBusy;

    // refused links
    const char *badLinkTitle;
    // Used when the link's redirect is not the app callback URL.
    const char *foreignRedirect;
    const char *badRequestId;

    // other pages
    const char *homeTitle;
    // Each body may hold "\n\n"-separated paragraphs.
    const char *homeBody;
    const char *settingsTitle;
    const char *settingsBody;
    const char *privacyTitle;
    const char *privacyBody;
    const char *termsTitle;
    const char *termsBody;
    const char *homeLink;
    const char *settingsLink;
    const char *privacyLink;
    const char *termsLink;

    // the desktop hand-off
    const char *badChallenge;
    // Shown with a 409 when the request id is already in use or already handed off.
    const char *handoffTaken;
    const char *foreignFormTitle;
    const char *foreignForm;
    const char *returnTitle;
    const char *returnBody;
    const char *openAppButton;
    const char *copyLinkLabel;
    const char *webSignedInTitle;
    // Shown after a sign-in whose link carried no request id.
    const char *webSignedInBody;
};

const SiteText &siteText(SiteLanguage language);

} // namespace brivane::server
