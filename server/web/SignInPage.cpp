/*
 * Renders the desktop sign-in pages: the sign-in or create-account form, refusal and notice pages,
 * and the page that leads back to the app. The request id, challenge and redirect travel as hidden
 * form fields, so the post handler can check them again exactly as it checked the link.
 * signInPageUrl builds the links that switch between the two forms and between the languages while
 * keeping those values. Every text from a request or a table is escaped before it reaches
 * htmlPage.
 */
#include "SignInPage.h"

#include "Csrf.h"
#include "Html.h"
#include "http/UrlCoding.h"

namespace brivane::server {

namespace {

std::string hiddenField(std::string_view name, std::string_view value)
{
    // Both the name and the value are escaped, because the values come straight from the query or
    // from a posted form.
    return "<input type=\"hidden\" name=\"" + escapeHtml(name) + "\" value=\"" + escapeHtml(value) + "\">";
}

SiteLanguage otherLanguage(SiteLanguage language)
{
    return language == SiteLanguage::English ? SiteLanguage::Chinese : SiteLanguage::English;
}

} // namespace

std::string signInPageUrl(SiteLanguage language, std::string_view redirect, std::string_view requestId,
                          std::string_view codeChallenge, bool signUp)
{
    // The redirect is always present. The request-id part is added only when there is an id, and
    // the method is always written as S256. For example, English with id "abc12345" and signUp
    // true gives
    // "/desktop-auth?redirect=…&request_id=abc12345&code_challenge=…&code_challenge_method=S256&mode=signup",
    // with "/zh" in front for Chinese.
    std::string url =
        std::string(siteText(language).pathPrefix) + "/desktop-auth?redirect=" + percentEncode(redirect);
    if (!requestId.empty()) {
        url += "&request_id=" + percentEncode(requestId) + "&code_challenge=" + percentEncode(codeChallenge) +
            "&code_challenge_method=S256";
    }
    if (signUp)
        url += "&mode=signup";
    return url;
}

std::string renderSignInPage(const SignInForm &form)
{
    const SiteText &text = siteText(form.language);
    // A "mode=signup" link on a server that does not allow sign-ups falls back to the sign-in
    // form.
    const bool signUp = form.signUp && form.signUpAllowed;
    const std::string action = std::string(text.pathPrefix) + "/desktop-auth";

    std::string card;
    card += "<h1>" + escapeHtml(signUp ? text.signUpTitle : text.signInTitle) + "</h1>";
    card += "<div class=\"subtitle\">" + escapeHtml(signUp ? text.signUpSubtitle : text.signInSubtitle) +
        "</div>";
    if (!form.error.empty())
        card += "<div class=\"error\" role=\"alert\">" + escapeHtml(form.error) + "</div>";

    card += "<form method=\"post\" action=\"" + escapeHtml(action) + "\">";
    card += hiddenField(CsrfFieldName, form.csrfToken);
    card += hiddenField("mode", signUp ? "signup" : "signin");
    card += hiddenField("redirect", form.redirect);
    // request_id is sent even when empty; the handler treats an empty value as a site-only
    // sign-in. The challenge fields are added only alongside an id.
    card += hiddenField("request_id", form.requestId);
    if (!form.requestId.empty()) {
        card += hiddenField("code_challenge", form.codeChallenge);
        card += hiddenField("code_challenge_method", "S256");
    }
    if (signUp) {
        card += "<label for=\"display_name\">" + escapeHtml(text.displayNameLabel) +
            "</label>"
            "<input type=\"text\" id=\"display_name\" name=\"display_name\" maxlength=\"100\" "
            "autocomplete=\"name\" value=\"" +
            escapeHtml(form.displayName) + "\">";
    }
    // The e-mail is echoed back after a failed attempt. The password input never gets a value.
    card += "<label for=\"email\">" + escapeHtml(text.emailLabel) +
        "</label>"
        "<input type=\"email\" id=\"email\" name=\"email\" required autocomplete=\"email\" autofocus "
        "value=\"" +
        escapeHtml(form.email) + "\">";
    card += "<label for=\"password\">" + escapeHtml(signUp ? text.newPasswordLabel : text.passwordLabel) +
        "</label>"
        "<input type=\"password\" id=\"password\" name=\"password\" required " +
        std::string(signUp ? "minlength=\"8\" autocomplete=\"new-password\""
                           : "autocomplete=\"current-password\"") +
        ">";
    card +=
        "<button type=\"submit\">" + escapeHtml(signUp ? text.signUpButton : text.signInButton) + "</button>";
    card += "</form>";

    // The switch link flips the mode but keeps the same redirect, id and challenge. It is shown
    // only when sign-ups are allowed, since otherwise it would lead to the same form.
    if (form.signUpAllowed) {
        card += "<div class=\"switch\"><a href=\"" +
            escapeHtml(signInPageUrl(form.language, form.redirect, form.requestId, form.codeChallenge,
                                     !signUp)) +
            "\">" + escapeHtml(signUp ? text.toSignIn : text.toSignUp) + "</a></div>";
    }
    card += "<div class=\"note\">" + escapeHtml(text.handoffNote) + "</div>";

    // The other-language link keeps both the mode and the link data, so switching language does
    // not lose the hand-off.
    const std::string other = signInPageUrl(otherLanguage(form.language), form.redirect, form.requestId,
                                            form.codeChallenge, signUp);
    return htmlPage(text, signUp ? text.signUpTitle : text.signInTitle, card, other);
}

std::string renderRefusedLinkPage(SiteLanguage language, std::string_view message)
{
    return renderNoticePage(language, siteText(language).badLinkTitle, message);
}

std::string renderNoticePage(SiteLanguage language, std::string_view title, std::string_view message)
{
    const SiteText &text = siteText(language);
    const std::string card = "<h1>" + escapeHtml(title) + "</h1>" + paragraphs(message);
    // Notice pages link to the other language's home page rather than to an equivalent page.
    return htmlPage(text, title, card, std::string(siteText(otherLanguage(language)).pathPrefix) + "/");
}

std::string renderReturnToAppPage(SiteLanguage language, std::string_view appLink)
{
    const SiteText &text = siteText(language);
    std::string card = "<h1>" + escapeHtml(text.returnTitle) + "</h1>" + paragraphs(text.returnBody);
    // The same escaped link is both the button target and the value of a read-only field to copy.
    // The page has no script, so the button is a plain link.
    card += "<a class=\"button\" id=\"open-app\" href=\"" + escapeHtml(appLink) + "\">" +
        escapeHtml(text.openAppButton) + "</a>";
    card += "<label for=\"app-link\">" + escapeHtml(text.copyLinkLabel) +
        "</label><input type=\"text\" id=\"app-link\" readonly value=\"" + escapeHtml(appLink) + "\">";
    return htmlPage(text, text.returnTitle, card,
                    std::string(siteText(otherLanguage(language)).pathPrefix) + "/");
}

} // namespace brivane::server
