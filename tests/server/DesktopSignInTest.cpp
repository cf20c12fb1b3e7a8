// The desktop sign-in as a browser and the desktop app go through it: the page, its form, the redirect to the
// app's link with a one-time code, the app's status poll and its code exchange (PKCE, S256).
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace brivane::server::testing;

namespace {

// The only redirect target the server accepts. Every hand-off ends with a redirect to this link.
const std::string Callback = "corvane://auth/callback";

// Tests run against one server process shared through s_server, so each test makes its own e-mail
// addresses and hand-offs to stay independent of the others.
class DesktopSignInTest : public RunningServerTest
{
protected:
    // Opens the hand-off's page and submits its form with the given fields on top of those the page filled
    // in.
    static HttpReply submit(Browser &browser, const DesktopHandoff &handoff,
                            std::map<std::string, std::string> fields, const std::string &prefix = "")
    {
        // The GET must come first: it sets the CSRF cookie, and the page body carries the matching
        // token.
        const HttpReply page = browser.get(handoff.pagePath(prefix));
        EXPECT_EQ(page.status, 200) << page.body;
        std::map<std::string, std::string> form = handoff.formFields();
        form["csrf_token"] = Browser::csrfField(page.body);
        // Set before the caller's fields are copied in, so a caller can override mode (for example
        // to signup), blank code_challenge or replace redirect.
        form["mode"] = "signin";
        for (auto &[name, value] : fields)
            form[name] = value;
        return browser.postForm(prefix + "/desktop-auth", form);
    }
    // The one-time code travels only in the redirect's Location query.
    static std::string codeOf(const HttpReply &reply) { return queryOf(reply.header("location"))["code"]; }
};

TEST_F(DesktopSignInTest, creatingAnAccountHandsTheAppACodeThatOnlyItsVerifierRedeemsOnce)
{
    const DesktopHandoff handoff = DesktopHandoff::create();
    // Before the page is opened the server holds no entry, and an unknown id polls as expired.
    EXPECT_EQ(handoff.poll(s_server->webPort()), "expired") << "unknown before the page is opened";

    Browser browser(s_server->webPort());
    // mode=signup shows the account-creation fields, and opening the page creates the pending
    // entry.
    const HttpReply page = browser.get(handoff.pagePath("", "&mode=signup&source=corvane-client"));
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_NE(page.body.find("name=\"display_name\""), std::string::npos);
    EXPECT_NE(page.body.find("name=\"code_challenge\" value=\"" + handoff.challenge + "\""),
              std::string::npos);
    // The session cookie must not be readable by page scripts.
    EXPECT_NE(page.header("set-cookie").find("HttpOnly"), std::string::npos);
    // Opening the page alone makes the id pending; nothing is ready until the form is posted.
    EXPECT_EQ(handoff.poll(s_server->webPort()), "pending");

    const std::string password = "correct horse 1";
    std::map<std::string, std::string> form = handoff.formFields();
    // The padded, mixed-case e-mail checks that the address is trimmed and lower-cased, which is
    // asserted when the token's data comes back.
    form.insert({{"csrf_token", Browser::csrfField(page.body)},
                 {"mode", "signup"},
                 {"display_name", "Ann Lee"},
                 {"email", "  Ann.Lee@Example.COM "},
                 {"password", password}});
    const HttpReply done = browser.postForm("/desktop-auth", form);
    ASSERT_EQ(done.status, 302) << done.body;
    const std::string location = done.header("location");
    auto link = queryOf(location);
    // The Location is rebuilt exactly from the callback, the request id and the code, so any extra
    // parameter fails the test.
    EXPECT_EQ(location, Callback + "?request_id=" + handoff.requestId + "&code=" + link["code"])
        << "the link carries no token and no user data";
    // 22 base64url characters hold 22 × 6 = 132 bits, the smallest length that reaches 128.
    EXPECT_GE(link["code"].size(), 22u) << "at least 128 bits";
    // In HTML the '&' between the parameters must appear escaped as &amp;.
    const std::string inHtml = Callback + "?request_id=" + handoff.requestId + "&amp;code=" + link["code"];
    EXPECT_NE(done.body.find("href=\"" + inHtml + "\">Open Brivane<"), std::string::npos) << "a button";
    EXPECT_NE(done.body.find("readonly value=\"" + inHtml + "\""), std::string::npos) << "the link to copy";

    const HttpReply poll = httpCall(
        s_server->webPort(),
        HttpCall {"GET",
                  "/api/corvane-server/auth/desktop-session?request_id=" + urlEncode(handoff.requestId)});
    EXPECT_EQ(poll.json(), (nlohmann::json {{"code", 1}, {"info", "ready"}}));

    // A fresh hand-off's verifier is well formed but hashes to another challenge. This is one
    // wrong try out of three, so the entry survives for the real exchange below.
    const HttpReply wrongVerifier =
        handoff.exchange(s_server->webPort(), link["code"], DesktopHandoff::create().verifier);
    EXPECT_EQ(wrongVerifier.status, 400);
    EXPECT_EQ(wrongVerifier.json(), (nlohmann::json {{"code", 1}, {"info", "invalid"}}));

    // With the handoff's own verifier the exchange answers code 0 and the account's data,
    // including an access token that the API port accepts.
    const HttpReply exchanged = handoff.exchange(s_server->webPort(), link["code"]);
    ASSERT_EQ(exchanged.status, 200) << exchanged.body;
    const nlohmann::json answer = exchanged.json();
    ASSERT_TRUE(answer["code"].is_number_integer()) << answer;
    EXPECT_EQ(answer["code"], 0);
    const nlohmann::json &data = answer["data"];
    EXPECT_EQ(data["serverUrl"], s_server->apiUrl());
    EXPECT_FALSE(data["userId"].get<std::string>().empty());
    EXPECT_EQ(data["email"], "ann.lee@example.com");
    EXPECT_EQ(data["displayName"], "Ann Lee");
    EXPECT_EQ(data["status"], 1);
    const std::string token = data["accessToken"];
    const nlohmann::json me = ApiClient(s_server->apiPort()).get("/api/v1/auth/me", token).json();
    EXPECT_EQ(me["data"]["email"], "ann.lee@example.com");

    // The successful exchange spent the code, so repeating it fails and the poll drops back to
    // expired.
    EXPECT_EQ(handoff.exchange(s_server->webPort(), link["code"]).status, 400) << "a replayed code";
    EXPECT_EQ(handoff.poll(s_server->webPort()), "expired") << "used";

    // Neither the token, the code, the verifier nor the password may appear anywhere in the
    // server's log.
    const std::string log = s_server->log();
    for (const std::string &secret : {token, link["code"], handoff.verifier, password})
        EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds a secret: " << secret;
}

TEST_F(DesktopSignInTest, signingInWorksInBothLanguagesAndWithoutAnAppOnlyOnTheSite)
{
    const std::string email = newEmail();
    ASSERT_EQ(addUser(s_server->dataDir(), email, "pass-word-2", "Bo").exitCode, 0);

    const DesktopHandoff handoff = DesktopHandoff::create();
    Browser browser(s_server->webPort());
    // The /zh prefix switches the whole page, including its lang attribute, to the Chinese texts.
    const HttpReply page = browser.get(handoff.pagePath("/zh"));
    EXPECT_NE(page.body.find("lang=\"zh-CN\""), std::string::npos);
    EXPECT_NE(page.body.find("登录 Brivane"), std::string::npos);
    const HttpReply done = submit(browser, handoff, {{"email", email}, {"password", "pass-word-2"}}, "/zh");
    ASSERT_EQ(done.status, 302) << done.body;
    EXPECT_NE(done.body.find("打开 Brivane"), std::string::npos);
    const nlohmann::json answer = handoff.exchange(s_server->webPort(), codeOf(done)).json();
    EXPECT_EQ(answer["data"]["email"], email);
    EXPECT_EQ(answer["data"]["displayName"], "Bo");

    // No request id: the person signs in to the site, and no app receives anything.
    Browser plain(s_server->webPort());
    // Without request_id and code_challenge the page offers a plain site sign-in with no challenge
    // field.
    const HttpReply plainPage = plain.get("/desktop-auth?redirect=" + urlEncode(Callback));
    EXPECT_NE(plainPage.body.find("Sign in to Brivane"), std::string::npos);
    EXPECT_EQ(plainPage.body.find("code_challenge"), std::string::npos);
    const HttpReply signedIn = plain.postForm("/desktop-auth",
                                              {{"csrf_token", Browser::csrfField(plainPage.body)},
                                               {"mode", "signin"},
                                               {"redirect", Callback},
                                               {"email", email},
                                               {"password", "pass-word-2"}});
    // 200 instead of 302: with no hand-off there is nothing to send to the app, so the body must
    // not contain the callback scheme.
    EXPECT_EQ(signedIn.status, 200);
    EXPECT_TRUE(signedIn.header("location").empty());
    EXPECT_NE(signedIn.body.find("You are signed in"), std::string::npos);
    EXPECT_EQ(signedIn.body.find("corvane:"), std::string::npos);
}

// A link with a request id the attacker made, sent to a victim: the attacker holds the verifier but never
// sees the code, and the poll tells nothing but the state. A second sign-in for the same id is refused.
TEST_F(DesktopSignInTest, aCraftedRequestIdGivesItsMakerNoTokenAndTheFirstSignInWins)
{
    const std::string victim = newEmail();
    const std::string other = newEmail();
    ASSERT_EQ(addUser(s_server->dataDir(), victim, "pass-word-3").exitCode, 0);
    ASSERT_EQ(addUser(s_server->dataDir(), other, "pass-word-3").exitCode, 0);
    // The test holds this hand-off's verifier while another person, with their own browser,
    // completes the sign-in.
    const DesktopHandoff attacker = DesktopHandoff::create();

    Browser victimBrowser(s_server->webPort());
    const HttpReply done = submit(victimBrowser, attacker, {{"email", victim}, {"password", "pass-word-3"}});
    ASSERT_EQ(done.status, 302);

    HttpCall poll {"GET",
                   "/api/corvane-server/auth/desktop-session?request_id=" + urlEncode(attacker.requestId)};
    // The poll reports only the state and never the code.
    const HttpReply seen = httpCall(s_server->webPort(), poll);
    EXPECT_EQ(seen.json(), (nlohmann::json {{"code", 1}, {"info", "ready"}}));
    EXPECT_EQ(seen.body.find(codeOf(done)), std::string::npos);
    // Neither "guess" nor the verifier sent as a code works. These are two wrong tries, and the
    // third comes at the end of the test.
    for (const std::string &guess : {std::string("guess"), attacker.verifier})
        EXPECT_EQ(attacker.exchange(s_server->webPort(), guess).status, 400);

    Browser secondBrowser(s_server->webPort());
    // A completed id is not offered again: the page answers 409.
    EXPECT_EQ(secondBrowser.get(attacker.pagePath()).status, 409) << "the page is not offered again";
    const HttpReply plainPage = secondBrowser.get("/desktop-auth?redirect=" + urlEncode(Callback));
    std::map<std::string, std::string> form = attacker.formFields();
    form.insert({{"csrf_token", Browser::csrfField(plainPage.body)},
                 {"mode", "signin"},
                 {"email", other},
                 {"password", "pass-word-3"}});
    // The CSRF token from a plain page is valid, so only the completed hand-off causes the 409
    // refusal.
    const HttpReply second = secondBrowser.postForm("/desktop-auth", form);
    EXPECT_EQ(second.status, 409) << second.body;
    EXPECT_TRUE(second.header("location").empty());
    EXPECT_NE(second.body.find("already been completed"), std::string::npos);

    // Three wrong tries have ended the entry: even the right code no longer works.
    EXPECT_EQ(attacker.exchange(s_server->webPort(), "third-guess").status, 400);
    // The third wrong try has ended the entry, so even the code issued to the first sign-in is now
    // refused.
    EXPECT_EQ(attacker.poll(s_server->webPort()), "expired");
    EXPECT_EQ(attacker.exchange(s_server->webPort(), codeOf(done)).status, 400);
}

TEST_F(DesktopSignInTest, aPageWithARequestIdNeedsAnS256Challenge)
{
    const DesktopHandoff handoff = DesktopHandoff::create();
    const std::string base =
        "/desktop-auth?redirect=" + urlEncode(Callback) + "&request_id=" + handoff.requestId;
    // Refused queries: no challenge, no method, method plain, 42 characters, 44 characters, and an
    // encoded '+'. Each must get a 400 page with no form that names S256.
    for (const std::string &query :
         {std::string(""), "&code_challenge=" + handoff.challenge,
          "&code_challenge=" + handoff.challenge + "&code_challenge_method=plain",
          "&code_challenge=" + handoff.challenge.substr(1) + "&code_challenge_method=S256",
          "&code_challenge=" + handoff.challenge + "A&code_challenge_method=S256",
          "&code_challenge=" + urlEncode(handoff.challenge.substr(1) + "+") +
              "&code_challenge_method=S256"}) {
        SCOPED_TRACE(query);
        Browser browser(s_server->webPort());
        const HttpReply page = browser.get(base + query);
        EXPECT_EQ(page.status, 400);
        EXPECT_EQ(page.body.find("<form"), std::string::npos);
        EXPECT_NE(page.body.find("S256"), std::string::npos) << "the page says why";
    }
    // None of the refused pages created an entry.
    EXPECT_EQ(handoff.poll(s_server->webPort()), "expired");

    // The form with its challenge taken out is refused as well.
    const std::string email = newEmail();
    ASSERT_EQ(addUser(s_server->dataDir(), email, "pass-word-3").exitCode, 0);
    Browser browser(s_server->webPort());
    // The page itself is valid, but the posted form has its challenge blanked; the post must not
    // complete the hand-off.
    const HttpReply posted =
        submit(browser, handoff, {{"code_challenge", ""}, {"email", email}, {"password", "pass-word-3"}});
    EXPECT_EQ(posted.status, 400);
    EXPECT_TRUE(posted.header("location").empty());
}

TEST_F(DesktopSignInTest, aForeignRedirectIsRefusedAndNothingIsHandedOut)
{
    const std::string email = newEmail();
    ASSERT_EQ(addUser(s_server->dataDir(), email, "pass-word-3").exitCode, 0);

    // Each is close to the accepted callback or a classic redirect trick: another host, a longer
    // host, another path, an extra query, a script URL, a protocol-relative path, or nothing.
    for (const std::string redirect : {"https://evil.example/steal", "corvane://auth/callback.evil.example",
                                       "corvane://auth/other", "corvane://auth/callback?x=1",
                                       "javascript:alert(1)", "//evil.example/corvane://auth/callback", ""}) {
        SCOPED_TRACE("redirect '" + redirect + "'");
        const DesktopHandoff handoff = DesktopHandoff::create();
        Browser browser(s_server->webPort());
        const HttpReply page =
            browser.get("/desktop-auth?redirect=" + urlEncode(redirect) + "&request_id=" + handoff.requestId +
                        "&code_challenge=" + handoff.challenge + "&code_challenge_method=S256");
        // The GET is refused, but submit opens the hand-off's own page with the valid callback, so
        // the post carries a valid CSRF token and only its redirect is foreign.
        EXPECT_EQ(page.status, 400);
        EXPECT_EQ(page.body.find("<form"), std::string::npos);
        EXPECT_NE(page.body.find("cannot be used"), std::string::npos);

        // The form posted by hand with a valid CSRF token and the right password still goes nowhere.
        const HttpReply posted =
            submit(browser, handoff, {{"redirect", redirect}, {"email", email}, {"password", "pass-word-3"}});
        EXPECT_EQ(posted.status, 400);
        EXPECT_TRUE(posted.header("location").empty());
        // The hand-off must not become ready from a post with a foreign redirect.
        EXPECT_NE(handoff.poll(s_server->webPort()), "ready");
    }
}

TEST_F(DesktopSignInTest, aFormWithoutItsCsrfTokenChangesNothing)
{
    struct Case
    {
        const char *name;
        bool keepCookie;
        std::optional<std::string> field; // nullopt: the field is left out
    };
    // Three cases send the cookie with a missing, forged or empty field, and one sends the valid
    // field with no cookie; the token must match the cookie.
    for (const Case &c :
         {Case {"field missing", true, std::nullopt}, Case {"field forged", true, std::string(43, 'A')},
          Case {"field empty", true, std::string()}, Case {"cookie missing", false, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        const DesktopHandoff handoff = DesktopHandoff::create();
        const std::string email = newEmail();
        Browser browser(s_server->webPort());
        const HttpReply page = browser.get(handoff.pagePath("", "&mode=signup"));
        std::map<std::string, std::string> form = handoff.formFields();
        form.insert({{"mode", "signup"}, {"email", email}, {"password", "pass-word-4"}});
        // value_or puts in the page's real token when no field value is given, so "cookie missing"
        // sends a valid field.
        form["csrf_token"] = c.field.value_or(Browser::csrfField(page.body));
        // Only "field missing" removes the token again; the cookie is kept.
        if (!c.field && c.keepCookie)
            form.erase("csrf_token");
        if (!c.keepCookie)
            browser.forgetCookies();

        const HttpReply posted = browser.postForm("/desktop-auth", form);
        EXPECT_EQ(posted.status, 403);
        EXPECT_TRUE(posted.header("location").empty());
        EXPECT_NE(posted.body.find("This form has expired"), std::string::npos);
        // The page was opened, so the entry stays pending, and no account was made from the
        // refused post.
        EXPECT_EQ(handoff.poll(s_server->webPort()), "pending");
        EXPECT_TRUE(ApiClient(s_server->apiPort()).login(email, "pass-word-4").empty())
            << "no account was made";
    }
}

// A page of another site (one that rebinds its name to 127.0.0.1 too) posts with its own origin.
TEST_F(DesktopSignInTest, aFormPostedFromAnotherOriginIsRefused)
{
    // The server's own origin, in the exact form a browser sends it.
    const std::string own = "http://127.0.0.1:" + std::to_string(s_server->webPort());
    struct Case
    {
        const char *name;
        std::optional<std::string> origin;
        std::optional<std::string> referer;
        bool accepted;
    };
    for (const Case &c : {
             // The origin check ignores case, accepts a same-origin referer, and leaves the
             // decision to the CSRF check when neither header is sent. A foreign host on the same
             // port, another port, the opaque "null" origin and a foreign referer are refused.
             // When both headers are sent, the Origin header decides.
             Case {"own origin", own, std::nullopt, true},
             Case {"own origin in upper case", "HTTP://127.0.0.1:" + std::to_string(s_server->webPort()),
                   std::nullopt, true},
             Case {"own origin, upper case and default port spelled out", std::nullopt,
                   own + "/zh/desktop-auth?x=1", true},
             Case {"neither header: the CSRF check decides", std::nullopt, std::nullopt, true},
             Case {"rebound name", "http://evil.example:" + std::to_string(s_server->webPort()), std::nullopt,
                   false},
             Case {"another port", "http://127.0.0.1:1", std::nullopt, false},
             Case {"opaque origin", "null", std::nullopt, false},
             Case {"foreign referer", std::nullopt, "http://evil.example/page", false},
             Case {"origin wins over referer", "http://evil.example", own + "/desktop-auth", false},
         }) {
        SCOPED_TRACE(c.name);
        const DesktopHandoff handoff = DesktopHandoff::create();
        const std::string email = newEmail();
        Browser browser(s_server->webPort());
        browser.setOrigin(c.origin);
        browser.setReferer(c.referer);
        const HttpReply posted =
            submit(browser, handoff, {{"mode", "signup"}, {"email", email}, {"password", "pass-word-7"}});
        // An accepted post redirects and creates the account. A refused post answers 403 and
        // creates no account, so the login check mirrors the status.
        EXPECT_EQ(posted.status, c.accepted ? 302 : 403) << posted.body;
        EXPECT_EQ(ApiClient(s_server->apiPort()).login(email, "pass-word-7").empty(), !c.accepted);
        if (!c.accepted) {
            // A refused post leaves the opened hand-off pending.
            EXPECT_NE(posted.body.find("cannot be accepted"), std::string::npos);
            EXPECT_EQ(handoff.poll(s_server->webPort()), "pending");
        }
    }
}

TEST_F(DesktopSignInTest, aWrongPasswordShowsTheFormAgainWithTheInputEscaped)
{
    const std::string email = newEmail();
    ASSERT_EQ(addUser(s_server->dataDir(), email, "pass-word-5").exitCode, 0);
    Browser browser(s_server->webPort());
    const DesktopHandoff handoff = DesktopHandoff::create();

    const HttpReply wrong = submit(browser, handoff, {{"email", email}, {"password", "not-the-password"}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_NE(wrong.body.find("Incorrect e-mail or password."), std::string::npos);
    // After a failed sign-in the form is shown again with the e-mail and challenge kept, so the
    // hand-off can still be completed, and the password is never echoed back.
    EXPECT_NE(wrong.body.find("value=\"" + email + "\""), std::string::npos) << "the e-mail stays filled in";
    EXPECT_NE(wrong.body.find("value=\"" + handoff.challenge + "\""), std::string::npos)
        << "so does the challenge";
    EXPECT_EQ(wrong.body.find("not-the-password"), std::string::npos);
    EXPECT_TRUE(wrong.header("location").empty());

    const HttpReply hostile = submit(
        browser, handoff, {{"email", "x\"><script>alert(1)</script>@example.com"}, {"password", "whatever"}});
    // Input shown again in the page is HTML-escaped, so the script tag appears only as text.
    EXPECT_EQ(hostile.body.find("<script>alert(1)"), std::string::npos);
    EXPECT_NE(hostile.body.find("&lt;script&gt;"), std::string::npos);

    // The form keeps working for the next attempt.
    const HttpReply right = submit(browser, handoff, {{"email", email}, {"password", "pass-word-5"}});
    // submit fetches a new page and token, and the still-pending hand-off completes on the next
    // correct attempt.
    EXPECT_EQ(right.status, 302);
    EXPECT_EQ(handoff.poll(s_server->webPort()), "ready");
}

TEST_F(DesktopSignInTest, accountsCreatedFromOneAddressAreSlowedDown)
{
    // Each sign-up uses a fresh hand-off and e-mail, and the Browser's second argument sets the
    // source address the server sees.
    const auto signUp = [](const std::string &fromAddress) {
        Browser browser(s_server->webPort(), fromAddress);
        return submit(browser, DesktopHandoff::create(),
                      {{"mode", "signup"}, {"email", newEmail()}, {"password", "pass-word-7"}});
    };
    // The limit is counted per source address: five sign-ups from one address pass, the sixth gets
    // 429, and a second address is not affected.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(signUp("127.0.0.3").status, 302) << i;
    const HttpReply refused = signUp("127.0.0.3");
    EXPECT_EQ(refused.status, 429);
    EXPECT_NE(refused.body.find("Too many accounts were created from your network"), std::string::npos);
    EXPECT_TRUE(refused.header("location").empty());
    EXPECT_EQ(signUp("127.0.0.4").status, 302) << "another address";
}

TEST_F(DesktopSignInTest, malformedRequestIdsAndExchangesAreRefused)
{
    const DesktopHandoff handoff = DesktopHandoff::create();
    // A length below or above the range, a space, '/', an encoded NUL and markup are each refused
    // before a page or entry is made.
    for (const std::string &requestId :
         std::vector<std::string> {"short", "has space 12345", std::string(129, 'a'), "abc/def/ghi",
                                   "abc%00defghij", "<script>x</script>"}) {
        SCOPED_TRACE(requestId);
        const HttpReply page =
            Browser(s_server->webPort())
                .get("/desktop-auth?redirect=" + urlEncode(Callback) + "&request_id=" + urlEncode(requestId) +
                     "&code_challenge=" + handoff.challenge + "&code_challenge_method=S256");
        EXPECT_EQ(page.status, 400);
        EXPECT_EQ(page.body.find("<form"), std::string::npos);
        // The copy keeps the valid challenge and verifier, so only the malformed id is polled.
        DesktopHandoff malformed = handoff;
        malformed.requestId = requestId;
        EXPECT_EQ(malformed.poll(s_server->webPort()), "expired");
    }
    // A poll without any id answers expired, the same as an unknown id.
    const HttpReply withoutId =
        httpCall(s_server->webPort(), HttpCall {"GET", "/api/corvane-server/auth/desktop-session"});
    EXPECT_EQ(withoutId.json(), (nlohmann::json {{"code", 1}, {"info", "expired"}}));

    // Non-JSON, an empty object, a numeric code, and well-typed but wrong values all get the same
    // 400 answer, which shows nothing about which check failed.
    for (const std::string &body :
         {std::string("not json"), std::string("{}"), std::string(R"({"request_id":"abcdefgh","code":1})"),
          std::string(R"({"request_id":"abcdefgh","code":"x","code_verifier":"y"})")}) {
        SCOPED_TRACE(body);
        const HttpReply reply = httpCall(s_server->webPort(),
                                         HttpCall {"POST",
                                                   "/api/corvane-server/auth/desktop-session",
                                                   body,
                                                   {{"Content-Type", "application/json"}}});
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.json(), (nlohmann::json {{"code", 1}, {"info", "invalid"}}));
    }
}

TEST_F(DesktopSignInTest, theOtherPagesAnswerInBothLanguages)
{
    // Every page, with or without the /zh prefix, must answer 200 as UTF-8 HTML with its
    // language's lang attribute.
    for (const std::string path : {"/", "/settings", "/privacy-policy", "/terms-of-service"}) {
        for (const auto &[prefix, lang] : {std::pair {"", "en"}, std::pair {"/zh", "zh-CN"}}) {
            const std::string target = std::string(prefix) + path + "?source=corvane-client";
            SCOPED_TRACE(target);
            const HttpReply page = Browser(s_server->webPort()).get(target);
            EXPECT_EQ(page.status, 200);
            EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
            EXPECT_NE(page.body.find(std::string("lang=\"") + lang + "\""), std::string::npos);
        }
    }
}

TEST(DesktopSignInLoad, aFormThePasswordThreadsHaveNoRoomForIsAnsweredBusyInItsLanguage)
{
    // A separate server with one password thread and a queue of one, so that concurrent posts are
    // sure to overflow it.
    auto server = ServerProcess::start({"--password-threads", "1", "--password-queue", "1"});
    ASSERT_NE(server, nullptr);
    const std::string email = "load@example.com";
    ASSERT_EQ(addUser(server->dataDir(), email, "pass-word-8").exitCode, 0);

    for (const auto &[prefix, busyText] : {std::pair {"", "The server is busy with other sign-ins"},
                                           std::pair {"/zh", "服务器正在处理其他登录请求"}}) {
        SCOPED_TRACE(std::string("prefix '") + prefix + "'");
        // Each of the eight forms gets its own browser and CSRF token before any is posted, so the
        // posts can go out at once.
        constexpr int Forms = 8;
        std::vector<Browser> browsers;
        std::vector<std::map<std::string, std::string>> forms;
        for (int i = 0; i < Forms; ++i) {
            browsers.emplace_back(server->webPort());
            const HttpReply page =
                browsers.back().get(std::string(prefix) + "/desktop-auth?redirect=" + urlEncode(Callback));
            forms.push_back({{"csrf_token", Browser::csrfField(page.body)},
                             {"redirect", Callback},
                             {"mode", "signin"},
                             {"email", email},
                             {"password", "pass-word-8"}});
        }
        // The vector is sized in advance so that each thread writes only its own slot without
        // reallocation; the results are read only after every join.
        std::vector<HttpReply> replies(Forms);
        std::vector<std::thread> posts;
        for (int i = 0; i < Forms; ++i) {
            // The loop's prefix is a structured binding of a const char pointer, so a std::string
            // copy is captured explicitly for the thread.
            posts.emplace_back([&, i, prefix = std::string(prefix)] {
                replies[i] = browsers[i].postForm(prefix + "/desktop-auth", forms[i]);
            });
        }
        for (std::thread &post : posts)
            post.join();

        int signedIn = 0;
        int busy = 0;
        for (const HttpReply &reply : replies) {
            // With no hand-off a successful sign-in answers 200. Any other reply must be 503 with
            // the busy text in the prefix's language.
            if (reply.status == 200) { // signed in to the site: the form carried no hand-off
                ++signedIn;
                continue;
            }
            EXPECT_EQ(reply.status, 503);
            EXPECT_NE(reply.body.find(busyText), std::string::npos) << reply.body;
            ++busy;
        }
        // At least one post gets through and at least one is turned away, so the queue limit is
        // reached without stopping all work.
        EXPECT_GE(signedIn, 1);
        EXPECT_GE(busy, 1);
    }
}

TEST(DesktopSignUpSetting, isOnForLoopbackOnlyUnlessAFlagSaysOtherwise)
{
    struct Case
    {
        std::vector<std::string> arguments;
        bool offered;
    };
    // Sign-up is on by default on loopback, off with --no-signup, off when listening on all
    // interfaces over plain HTTP, and on there again with --allow-signup.
    for (const Case &c : {Case {{}, true}, Case {{"--no-signup"}, false},
                          Case {{"--web-listen", "0.0.0.0:0", "--insecure-http"}, false},
                          Case {{"--web-listen", "0.0.0.0:0", "--insecure-http", "--allow-signup"}, true}}) {
        std::string description;
        for (const std::string &argument : c.arguments)
            description += argument + " ";
        SCOPED_TRACE(description);
        auto server = ServerProcess::start(c.arguments);
        ASSERT_NE(server, nullptr);
        Browser browser(server->webPort());
        const std::string path = "/desktop-auth?redirect=" + urlEncode(Callback);
        const HttpReply page = browser.get(path + "&mode=signup");
        // When sign-up is off, the form loses its display-name field and the sign-in page loses
        // its "Create one" link.
        EXPECT_EQ(page.body.find("name=\"display_name\"") != std::string::npos, c.offered);
        EXPECT_EQ(browser.get(path).body.find("Create one") != std::string::npos, c.offered);

        const HttpReply posted = browser.postForm("/desktop-auth",
                                                  {{"csrf_token", Browser::csrfField(page.body)},
                                                   {"mode", "signup"},
                                                   {"redirect", Callback},
                                                   {"email", "new@example.com"},
                                                   {"password", "pass-word-6"}});
        // Without a hand-off, an allowed sign-up answers 200 and a disabled one 403, and whether
        // the login works shows whether an account was made.
        EXPECT_EQ(posted.status, c.offered ? 200 : 403);
        EXPECT_EQ(ApiClient(server->apiPort()).login("new@example.com", "pass-word-6").empty(), !c.offered);
    }
}

} // namespace
