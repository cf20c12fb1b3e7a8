/*
 * Builds the HTML of every page: escaping, splitting text into paragraphs, the shared page frame
 * with footer links, and the response headers all pages carry. htmlPage wraps card HTML that the
 * caller has already escaped, and htmlResponse turns the finished text into an answer. The page
 * has no script and only the inline style sheet, which is why the Content-Security-Policy can deny
 * everything except inline styles, same-site or data images and the form targets.
 */
#include "Html.h"

namespace brivane::server {

namespace {

// Inserted into each page's <style> element, which is why the policy below needs style-src
// 'unsafe-inline'. The colours are custom properties that the dark-scheme media query swaps
// wholesale.
constexpr const char *StyleSheet = R"css(
:root { color-scheme: light dark; --bg: #f4f5f7; --card: #ffffff; --text: #1d2129; --dim: #5c6370;
  --border: #d9dce1; --accent: #2f6feb; --red: #c9372c; }
@media (prefers-color-scheme: dark) { :root { --bg: #15171a; --card: #1e2126; --text: #e6e8eb; --dim: #9aa1ab;
  --border: #343941; --accent: #5b8df6; --red: #f07167; } }
* { box-sizing: border-box; }
body { margin: 0; min-height: 100vh; display: flex; flex-direction: column; align-items: center;
  justify-content: center; background: var(--bg); color: var(--text);
  font: 15px/1.5 system-ui, -apple-system, "Segoe UI", "Noto Sans", "Noto Sans CJK SC", sans-serif; }
.card { width: min(420px, calc(100vw - 32px)); background: var(--card); border: 1px solid var(--border);
  border-radius: 12px; padding: 32px; }
.brand { font-weight: 700; letter-spacing: 0.02em; color: var(--accent); margin-bottom: 16px; }
h1 { font-size: 22px; margin: 0 0 4px; }
.subtitle, .note { color: var(--dim); }
.note { font-size: 13px; margin-top: 20px; }
label { display: block; font-size: 13px; color: var(--dim); margin: 16px 0 6px; }
input[type=email], input[type=password], input[type=text] { width: 100%; padding: 10px 12px; font: inherit;
  color: var(--text); background: var(--bg); border: 1px solid var(--border); border-radius: 8px; }
input:focus { outline: 2px solid var(--accent); outline-offset: -1px; }
button { width: 100%; margin-top: 24px; padding: 11px; font: inherit; font-weight: 600; color: #fff;
  background: var(--accent); border: 0; border-radius: 8px; cursor: pointer; }
.error { color: var(--red); background: color-mix(in srgb, var(--red) 10%, transparent); border-radius: 8px;
  padding: 10px 12px; margin-top: 16px; }
a.button { display: block; margin-top: 24px; padding: 11px; text-align: center; font-weight: 600; color: #fff;
  background: var(--accent); border-radius: 8px; }
a.button:hover { text-decoration: none; }
.switch { margin-top: 16px; text-align: center; font-size: 14px; }
a { color: var(--accent); text-decoration: none; }
a:hover { text-decoration: underline; }
footer { margin-top: 20px; font-size: 13px; color: var(--dim); display: flex; gap: 16px; }
)css";

} // namespace

// Escapes all five characters that matter in markup, so the result can go into element text or
// into a single- or double-quoted attribute value. Any other byte, including UTF-8, is copied
// unchanged.
std::string escapeHtml(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string paragraphs(std::string_view text)
{
    std::string html;
    while (!text.empty()) {
        // Splits on the first "\n\n". "A\n\nB" gives "<p>A</p><p>B</p>". A trailing "\n\n" adds no
        // empty paragraph because the loop ends once the text is empty, but four newlines in a row
        // give an empty <p></p>.
        const std::size_t end = text.find("\n\n");
        html += "<p>" + escapeHtml(text.substr(0, end)) + "</p>";
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 2);
    }
    return html;
}

std::string htmlPage(const SiteText &text, std::string_view title, std::string_view cardHtml,
                     std::string_view otherLanguageUrl)
{
    // An empty prefix means the English page. The footer links and the lang of the other-language
    // link both follow from it.
    const std::string prefix = text.pathPrefix;
    // htmlLang is written into the page unescaped. It comes from the static text tables, not from
    // a request. cardHtml is inserted as it is, so callers must escape whatever they put in it.
    std::string html = "<!doctype html>\n<html lang=\"" + std::string(text.htmlLang) +
        "\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<meta name=\"referrer\" content=\"same-origin\"><title>" +
        escapeHtml(title) + " · Brivane</title><style>" + StyleSheet +
        "</style></head><body>"
        "<main class=\"card\"><div class=\"brand\">Brivane</div>";
    html += cardHtml;
    html += "</main><footer>";
    html += "<a href=\"" + prefix + "/\">" + escapeHtml(text.homeLink) + "</a>";
    html += "<a href=\"" + prefix + "/settings\">" + escapeHtml(text.settingsLink) + "</a>";
    html += "<a href=\"" + prefix + "/privacy-policy\">" + escapeHtml(text.privacyLink) + "</a>";
    html += "<a href=\"" + prefix + "/terms-of-service\">" + escapeHtml(text.termsLink) + "</a>";
    // The URL is escaped because the sign-in page's link to its other language holds several
    // "&"-joined query parameters.
    html += "<a href=\"" + escapeHtml(otherLanguageUrl) + "\" lang=\"" + (prefix.empty() ? "zh-CN" : "en") +
        "\">" + escapeHtml(text.otherLanguageName) + "</a>";
    html += "</footer></body></html>\n";
    return html;
}

HttpResponse htmlResponse(int status, std::string html)
{
    HttpResponse response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    response.body = std::move(html);
    // form-action names the app's scheme because the sign-in form's answer redirects there.
    response.withHeader("Content-Security-Policy",
                        "default-src 'none'; style-src 'unsafe-inline'; img-src 'self' data:; "
                        "form-action 'self' corvane:; frame-ancestors 'none'; base-uri 'none'");
    response.withHeader("X-Frame-Options", "DENY");
    // Not "no-referrer": under it a browser sends `Origin: null` with the site's own form posts, which the
    // origin check must refuse. "same-origin" still tells other sites nothing.
    response.withHeader("Referrer-Policy", "same-origin");
    // Pages carry CSRF tokens, and the return page carries the app link with its one-time code.
    // no-store keeps them out of browser and proxy caches.
    response.withHeader("Cache-Control", "no-store");
    return response;
}

} // namespace brivane::server
