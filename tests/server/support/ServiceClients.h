#pragma once

#include "HttpClient.h"
#include "ServerProcess.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace brivane::server::testing {

// Calls the API the way the desktop app does: JSON bodies, a bearer token when one is given.
class ApiClient
{
public:
    // `fromAddress`: see HttpCall.
    explicit ApiClient(std::uint16_t port, std::string fromAddress = {})
        : m_port(port), m_fromAddress(std::move(fromAddress))
    {
    }

    HttpReply get(const std::string &target, const std::string &token = {}) const;
    HttpReply post(const std::string &target, const nlohmann::json &body,
                   const std::string &token = {}) const;
    HttpReply put(const std::string &target, const nlohmann::json &body, const std::string &token = {}) const;
    HttpReply send(const std::string &method, const std::string &target, const std::string &rawBody,
                   const std::string &token = {}) const;

    // POST /api/v1/auth/login; the access token, or "" when the sign-in failed.
    std::string login(const std::string &email, const std::string &password) const;

private:
    std::uint16_t m_port;
    std::string m_fromAddress;
};

// A browser on the web site: keeps the cookies it is given and sends them back, and sends its page's
// origin with a form (the site's own, "http://127.0.0.1:<port>", unless told otherwise).
class Browser
{
public:
    explicit Browser(std::uint16_t port, std::string fromAddress = {})
        : m_port(port), m_fromAddress(std::move(fromAddress)),
          m_origin("http://127.0.0.1:" + std::to_string(port))
    {
    }

    HttpReply get(const std::string &target);
    HttpReply postForm(const std::string &target, const std::map<std::string, std::string> &fields);

    void forgetCookies() { m_cookies.clear(); }
    void setCookie(const std::string &name, const std::string &value) { m_cookies[name] = value; }
    // The `Origin` and `Referer` of its form posts; nullopt leaves the header out.
    void setOrigin(std::optional<std::string> origin) { m_origin = std::move(origin); }
    void setReferer(std::optional<std::string> referer) { m_referer = std::move(referer); }

    // The value of the form's hidden CSRF field in a page, or "".
    static std::string csrfField(const std::string &html);

private:
    void keepCookies(const HttpReply &reply);
    Headers cookieHeader() const;

    std::uint16_t m_port;
    std::string m_fromAddress;
    std::map<std::string, std::string> m_cookies;
    std::optional<std::string> m_origin;
    std::optional<std::string> m_referer;
};

// The app's side of a desktop sign-in: a fresh request id and proof key (S256), the sign-in page's address
// for them, the status poll and the code exchange.
struct DesktopHandoff
{
    std::string requestId;
    std::string verifier;
    std::string challenge;

    static DesktopHandoff create();
    // "/desktop-auth?redirect=…&request_id=…&code_challenge=…&code_challenge_method=S256" + extra.
    std::string pagePath(const std::string &prefix = "", const std::string &extra = "") const;
    // The form fields the page fills in for the hand-off.
    std::map<std::string, std::string> formFields() const;
    // GET: its "info" ("pending", "ready", "expired").
    std::string poll(std::uint16_t webPort) const;
    // POST with the code from the app's link and the given verifier (this hand-off's by default).
    HttpReply exchange(std::uint16_t webPort, const std::string &code,
                       std::optional<std::string> verifier = std::nullopt) const;
};

// A new account made on the desktop sign-in page and handed to the app: the access token, or "".
std::string signUpThroughDesktopSignIn(std::uint16_t webPort, const std::string &email,
                                       const std::string &password, const std::string &displayName = {});

// The query parameters of a URL such as "corvane://auth/callback?token=…", percent-decoded.
std::map<std::string, std::string> queryOf(const std::string &url);

std::string urlEncode(const std::string &text);

// A fixture whose tests share one brivane-server, started once for the whole suite.
class RunningServerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_server = ServerProcess::start(); }
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override { ASSERT_NE(s_server, nullptr); }

    static ApiClient api() { return ApiClient(s_server->apiPort()); }
    // An address no test in this run has used yet.
    static std::string newEmail();
    // Adds a new user with the password "pass-word-1" and signs in as them: the access token.
    static std::string signedInUser();

    inline static std::unique_ptr<ServerProcess> s_server;
};

} // namespace brivane::server::testing
