/*
 * Client helpers that drive a running server over HTTP, each call on a new connection through
 * httpCall. ApiClient sends JSON requests with an optional bearer token. Browser keeps cookies
 * from one call to the next and posts forms with an optional Origin and Referer. DesktopHandoff
 * makes a verifier, its SHA-256 challenge and a request id for the desktop sign-in page, and later
 * trades the returned code. signUpThroughDesktopSignIn chains these steps: load the page, copy its
 * csrf token into the form, post the form, take the code from the redirect's query and exchange it
 * for an access token.
 */
#include "ServiceClients.h"

#include "http/UrlCoding.h"

#include <sodium.h>

#include <atomic>
#include <regex>

namespace brivane::server::testing {

std::string urlEncode(const std::string &text)
{
    return percentEncode(text);
}

std::map<std::string, std::string> queryOf(const std::string &url)
{
    std::map<std::string, std::string> items;
    const std::size_t question = url.find('?');
    if (question == std::string::npos)
        return items;
    // A name that appears more than once keeps the value assigned last, and the map orders the
    // items by name.
    for (auto &[name, value] : parseQueryString(std::string_view(url).substr(question + 1)))
        items[name] = value;
    return items;
}

HttpReply ApiClient::send(const std::string &method, const std::string &target, const std::string &rawBody,
                          const std::string &token) const
{
    HttpCall call;
    call.method = method;
    call.target = target;
    call.body = rawBody;
    // Content-Type is sent only when there is a body, so a GET carries no such header.
    if (!rawBody.empty())
        call.headers.emplace_back("Content-Type", "application/json");
    if (!token.empty())
        call.headers.emplace_back("Authorization", "Bearer " + token);
    // An empty m_fromAddress leaves the source address to the system.
    call.fromAddress = m_fromAddress;
    return httpCall(m_port, call);
}

HttpReply ApiClient::get(const std::string &target, const std::string &token) const
{
    return send("GET", target, {}, token);
}

HttpReply ApiClient::post(const std::string &target, const nlohmann::json &body,
                          const std::string &token) const
{
    return send("POST", target, body.dump(), token);
}

HttpReply ApiClient::put(const std::string &target, const nlohmann::json &body,
                         const std::string &token) const
{
    return send("PUT", target, body.dump(), token);
}

std::string ApiClient::login(const std::string &email, const std::string &password) const
{
    const nlohmann::json reply =
        post("/api/v1/auth/login", {{"email", email}, {"password", password}}).json();
    // Success here means the string "0000" in "code"; any other reply, or a body that is not a
    // JSON object, gives an empty token.
    if (!reply.is_object() || reply.value("code", "") != "0000")
        return {};
    return reply["data"].value("accessToken", "");
}

HttpReply Browser::get(const std::string &target)
{
    HttpCall call;
    call.target = target;
    call.headers = cookieHeader();
    call.fromAddress = m_fromAddress;
    HttpReply reply = httpCall(m_port, call);
    keepCookies(reply);
    return reply;
}

HttpReply Browser::postForm(const std::string &target, const std::map<std::string, std::string> &fields)
{
    HttpCall call;
    call.method = "POST";
    call.target = target;
    call.headers = cookieHeader();
    call.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    // Origin and Referer are sent only when the browser has them set.
    if (m_origin)
        call.headers.emplace_back("Origin", *m_origin);
    if (m_referer)
        call.headers.emplace_back("Referer", *m_referer);
    // Fields come from a std::map, so the body is in name order: {"b":"2","a":"1"} gives
    // "a=1&b=2", with each name and value percent-encoded.
    for (const auto &[name, value] : fields) {
        if (!call.body.empty())
            call.body += '&';
        call.body += urlEncode(name) + "=" + urlEncode(value);
    }
    call.fromAddress = m_fromAddress;
    HttpReply reply = httpCall(m_port, call);
    keepCookies(reply);
    return reply;
}

std::string Browser::csrfField(const std::string &html)
{
    std::smatch match;
    // The regex expects name before value with exactly these quotes; any other markup gives an
    // empty token.
    if (std::regex_search(html, match, std::regex(R"re(name="csrf_token" value="([^"]*)")re")))
        return match[1];
    return {};
}

void Browser::keepCookies(const HttpReply &reply)
{
    for (const auto &[name, value] : reply.headers) {
        if (name != "set-cookie")
            continue;
        // Only the name=value part before the first ';' is kept, and attributes such as Path or
        // Max-Age are ignored; "sid=abc; Path=/" stores sid = abc, replacing any earlier value.
        const std::string pair = value.substr(0, value.find(';'));
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos)
            m_cookies[pair.substr(0, equals)] = pair.substr(equals + 1);
    }
}

Headers Browser::cookieHeader() const
{
    if (m_cookies.empty())
        return {};
    std::string header;
    // All cookies go in one Cookie header, joined by "; " in name order.
    for (const auto &[name, value] : m_cookies) {
        if (!header.empty())
            header += "; ";
        header += name + "=" + value;
    }
    return {{"Cookie", header}};
}

namespace {

std::string urlSafeBase64(const unsigned char *bytes, std::size_t size)
{
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::string text(sodium_base64_encoded_len(size, variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, variant);
    // The encoded length counts a terminating NUL, so the text is cut at the first NUL: 32 bytes
    // give 43 characters.
    text.resize(text.find('\0'));
    return text;
}

} // namespace

DesktopHandoff DesktopHandoff::create()
{
    // sodium_init must succeed before randombytes_buf can be used; on failure the handoff is
    // empty.
    if (sodium_init() < 0)
        return {};
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    DesktopHandoff handoff;
    handoff.verifier = urlSafeBase64(random, sizeof random);
    // The request id reuses the first 16 bytes of the buffer, refilled, which gives 22 characters
    // after "test-".
    randombytes_buf(random, 16);
    handoff.requestId = "test-" + urlSafeBase64(random, 16);
    unsigned char digest[crypto_hash_sha256_BYTES];
    // The challenge is the base64url encoding of SHA-256 over the verifier's text, which is the
    // S256 method named in the page path and the form.
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(handoff.verifier.data()),
                       handoff.verifier.size());
    handoff.challenge = urlSafeBase64(digest, sizeof digest);
    return handoff;
}

std::string DesktopHandoff::pagePath(const std::string &prefix, const std::string &extra) const
{
    // The challenge is not encoded because base64url uses only characters that a query string
    // allows as they are.
    return prefix + "/desktop-auth?redirect=" + urlEncode("corvane://auth/callback") +
        "&request_id=" + urlEncode(requestId) + "&code_challenge=" + challenge +
        "&code_challenge_method=S256" + extra;
}

std::map<std::string, std::string> DesktopHandoff::formFields() const
{
    return {{"redirect", "corvane://auth/callback"},
            {"request_id", requestId},
            {"code_challenge", challenge},
            {"code_challenge_method", "S256"}};
}

// The call goes to the web port without cookies and returns the "info" field, or empty when the
// answer is not an object.
std::string DesktopHandoff::poll(std::uint16_t webPort) const
{
    HttpCall call;
    call.target = "/api/corvane-server/auth/desktop-session?request_id=" + urlEncode(requestId);
    const nlohmann::json answer = httpCall(webPort, call).json();
    return answer.is_object() ? answer.value("info", "") : "";
}

HttpReply DesktopHandoff::exchange(std::uint16_t webPort, const std::string &code,
                                   std::optional<std::string> withVerifier) const
{
    HttpCall call;
    call.method = "POST";
    call.target = "/api/corvane-server/auth/desktop-session";
    call.headers.emplace_back("Content-Type", "application/json");
    call.body = nlohmann::json {{"request_id", requestId},
                                {"code", code},
                                {"code_verifier", withVerifier.value_or(verifier)}}
                    .dump();
    return httpCall(webPort, call);
}

std::string signUpThroughDesktopSignIn(std::uint16_t webPort, const std::string &email,
                                       const std::string &password, const std::string &displayName)
{
    const DesktopHandoff handoff = DesktopHandoff::create();
    Browser browser(webPort);
    const HttpReply page = browser.get(handoff.pagePath("", "&mode=signup"));
    std::map<std::string, std::string> form = handoff.formFields();
    form["csrf_token"] = Browser::csrfField(page.body);
    form["mode"] = "signup";
    form["email"] = email;
    form["password"] = password;
    form["display_name"] = displayName;
    const HttpReply done = browser.postForm("/desktop-auth", form);
    // The code comes from the query of the redirect's Location header and is empty when that
    // header is missing.
    const std::string code = queryOf(done.header("location"))["code"];
    const nlohmann::json answer = handoff.exchange(webPort, code).json();
    // Success here is the number 0 in "code", unlike ApiClient::login, which expects the string
    // "0000".
    if (!answer.is_object() || answer.value("code", -1) != 0)
        return {};
    return answer["data"].value("accessToken", "");
}

std::string RunningServerTest::newEmail()
{
    static std::atomic<int> counter {0};
    return "user-" + std::to_string(++counter) + "@example.com";
}

std::string RunningServerTest::signedInUser()
{
    const std::string email = newEmail();
    // EXPECT_EQ records a failed add but carries on, and the login that follows then gives an
    // empty token.
    EXPECT_EQ(addUser(s_server->dataDir(), email, "pass-word-1").exitCode, 0);
    return api().login(email, "pass-word-1");
}

} // namespace brivane::server::testing
