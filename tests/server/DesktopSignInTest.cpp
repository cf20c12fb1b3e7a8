// The desktop sign-in as a browser and the desktop app go through it: the page, its form, the redirect to the
// app's link and the app's poll for the result.
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace brivane::server::testing;

namespace {

const std::string Callback = "corvane://auth/callback";

class DesktopSignInTest : public RunningServerTest
{
protected:
    static std::string newRequestId()
    {
        static std::atomic<int> counter {0};
        char id[40];
        std::snprintf(id, sizeof id, "6f1c2b8e-0d4a-4c3a-9e2f-%012d", ++counter);
        return id;
    }
    static std::string pagePath(const std::string &requestId, const std::string &prefix = "",
                                const std::string &extra = "")
    {
        std::string path = prefix + "/desktop-auth?redirect=" + urlEncode(Callback);
        if (!requestId.empty())
            path += "&request_id=" + requestId;
        return path + extra;
    }
    static nlohmann::json poll(const std::string &requestId)
    {
        HttpCall call;
        call.target = "/api/corvane-server/auth/desktop-session?request_id=" + urlEncode(requestId);
        return httpCall(s_server->webPort(), call).json();
    }
    // Opens the page and submits its form with the given fields on top of those the page filled in.
    static HttpReply submit(Browser &browser, const std::string &requestId,
                            std::map<std::string, std::string> fields, const std::string &prefix = "")
    {
        const HttpReply page = browser.get(pagePath(requestId, prefix));
        EXPECT_EQ(page.status, 200);
        std::map<std::string, std::string> form {{"csrf_token", Browser::csrfField(page.body)},
                                                 {"redirect", Callback},
                                                 {"request_id", requestId},
                                                 {"mode", "signin"}};
        for (auto &[name, value] : fields)
            form[name] = value;
        return browser.postForm(prefix + "/desktop-auth", form);
    }
};

TEST_F(DesktopSignInTest, creatingAnAccountHandsTheSignInToTheAppOnce)
{
    const std::string requestId = newRequestId();
    EXPECT_EQ(poll(requestId)["code"], 1) << "nothing to pick up before the sign-in";

    Browser browser(s_server->webPort());
    const HttpReply page = browser.get(pagePath(requestId, "", "&mode=signup&source=corvane-client"));
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("name=\"display_name\""), std::string::npos);
    EXPECT_NE(page.header("set-cookie").find("HttpOnly"), std::string::npos);
    const std::string password = "correct horse 1";
    const HttpReply done = browser.postForm("/desktop-auth",
                                            {{"csrf_token", Browser::csrfField(page.body)},
                                             {"mode", "signup"},
                                             {"redirect", Callback},
                                             {"request_id", requestId},
                                             {"display_name", "Ann Lee"},
                                             {"email", "  Ann.Lee@Example.COM "},
                                             {"password", password}});
    ASSERT_EQ(done.status, 302) << done.body;
    const std::string location = done.header("location");
    ASSERT_EQ(location.rfind(Callback + "?", 0), 0u) << location;
    auto callback = queryOf(location);
    EXPECT_FALSE(callback["token"].empty());
    EXPECT_EQ(callback["serverUrl"], s_server->apiUrl());
    EXPECT_FALSE(callback["userId"].empty());
    EXPECT_EQ(callback["email"], "ann.lee@example.com");
    EXPECT_EQ(callback["displayName"], "Ann Lee");
    EXPECT_EQ(callback["status"], "1");

    const nlohmann::json picked = poll(requestId);
    ASSERT_TRUE(picked["code"].is_number_integer()) << picked;
    EXPECT_EQ(picked["code"], 0);
    EXPECT_EQ(picked["data"]["accessToken"], callback["token"]);
    EXPECT_EQ(picked["data"]["serverUrl"], s_server->apiUrl());
    EXPECT_EQ(picked["data"]["userId"], callback["userId"]);
    EXPECT_EQ(picked["data"]["email"], "ann.lee@example.com");
    EXPECT_EQ(picked["data"]["displayName"], "Ann Lee");
    EXPECT_EQ(picked["data"]["status"], 1);
    EXPECT_EQ(poll(requestId)["code"], 1) << "the result is handed out only once";

    const nlohmann::json me = ApiClient(s_server->apiPort()).get("/api/v1/auth/me", callback["token"]).json();
    EXPECT_EQ(me["data"]["email"], "ann.lee@example.com");
    EXPECT_EQ(ApiClient(s_server->apiPort()).login("ann.lee@example.com", password).empty(), false);

    const std::string log = s_server->log();
    for (const std::string &secret : {callback["token"], password, requestId})
        EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds a secret: " << secret;
}

TEST_F(DesktopSignInTest, signingInWithAnExistingAccountWorksInBothLanguages)
{
    const std::string email = newEmail();
    ASSERT_EQ(addUser(s_server->dataDir(), email, "pass-word-2", "Bo").exitCode, 0);

    struct Case
    {
        std::string prefix;
        std::string requestId;
        std::string lang;
        std::string title;
    };
    for (const Case &c :
         {Case {"/zh", newRequestId(), "zh-CN", "登录 Brivane"}, Case {"", "", "en", "Sign in to Brivane"}}) {
        SCOPED_TRACE(c.prefix + " request id '" + c.requestId + "'");
        Browser browser(s_server->webPort());
        const HttpReply page = browser.get(pagePath(c.requestId, c.prefix));
        EXPECT_NE(page.body.find("lang=\"" + c.lang + "\""), std::string::npos);
        EXPECT_NE(page.body.find(c.title), std::string::npos);

        const HttpReply done =
            submit(browser, c.requestId, {{"email", email}, {"password", "pass-word-2"}}, c.prefix);
        ASSERT_EQ(done.status, 302) << done.body;
        auto callback = queryOf(done.header("location"));
        EXPECT_EQ(callback["email"], email);
        EXPECT_EQ(callback["displayName"], "Bo");
        if (!c.requestId.empty()) {
            EXPECT_EQ(poll(c.requestId)["data"]["accessToken"], callback["token"]);
        }
    }
}

TEST_F(DesktopSignInTest, aForeignRedirectIsRefusedAndNothingIsHandedOut)
{
    const std::string email = newEmail();
    ASSERT_EQ(addUser(s_server->dataDir(), email, "pass-word-3").exitCode, 0);

    for (const std::string redirect : {"https://evil.example/steal", "corvane://auth/callback.evil.example",
                                       "corvane://auth/other", "corvane://auth/callback?x=1",
                                       "javascript:alert(1)", "//evil.example/corvane://auth/callback", ""}) {
        SCOPED_TRACE("redirect '" + redirect + "'");
        const std::string requestId = newRequestId();
        Browser browser(s_server->webPort());
        const HttpReply page =
            browser.get("/desktop-auth?redirect=" + urlEncode(redirect) + "&request_id=" + requestId);
        EXPECT_EQ(page.status, 400);
        EXPECT_EQ(page.body.find("<form"), std::string::npos);
        EXPECT_NE(page.body.find("cannot be used"), std::string::npos);

        // The form posted by hand with a valid CSRF token and the right password still goes nowhere.
        const HttpReply posted = submit(
            browser, requestId, {{"redirect", redirect}, {"email", email}, {"password", "pass-word-3"}});
        EXPECT_EQ(posted.status, 400);
        EXPECT_TRUE(posted.header("location").empty());
        EXPECT_EQ(poll(requestId)["code"], 1);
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
    for (const Case &c :
         {Case {"field missing", true, std::nullopt}, Case {"field forged", true, std::string(43, 'A')},
          Case {"field empty", true, std::string()}, Case {"cookie missing", false, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        const std::string requestId = newRequestId();
        const std::string email = newEmail();
        Browser browser(s_server->webPort());
        const HttpReply page = browser.get(pagePath(requestId, "", "&mode=signup"));
        std::map<std::string, std::string> form {{"mode", "signup"},
                                                 {"redirect", Callback},
                                                 {"request_id", requestId},
                                                 {"email", email},
                                                 {"password", "pass-word-4"}};
        form["csrf_token"] = c.field.value_or(Browser::csrfField(page.body));
        if (!c.field && c.keepCookie)
            form.erase("csrf_token");
        if (!c.keepCookie)
            browser.forgetCookies();

        const HttpReply posted = browser.postForm("/desktop-auth", form);
        EXPECT_EQ(posted.status, 403);
        EXPECT_TRUE(posted.header("location").empty());
        EXPECT_NE(posted.body.find("This form has expired"), std::string::npos);
        EXPECT_EQ(poll(requestId)["code"], 1);
        EXPECT_TRUE(ApiClient(s_server->apiPort()).login(email, "pass-word-4").empty())
            << "no account was made";
    }
}

TEST_F(DesktopSignInTest, aWrongPasswordShowsTheFormAgainWithTheInputEscaped)
{
    const std::string email = newEmail();
    ASSERT_EQ(addUser(s_server->dataDir(), email, "pass-word-5").exitCode, 0);
    Browser browser(s_server->webPort());
    const std::string requestId = newRequestId();

    const HttpReply wrong = submit(browser, requestId, {{"email", email}, {"password", "not-the-password"}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_NE(wrong.body.find("Incorrect e-mail or password."), std::string::npos);
    EXPECT_NE(wrong.body.find("value=\"" + email + "\""), std::string::npos) << "the e-mail stays filled in";
    EXPECT_EQ(wrong.body.find("not-the-password"), std::string::npos);
    EXPECT_TRUE(wrong.header("location").empty());

    const HttpReply hostile =
        submit(browser, requestId,
               {{"email", "x\"><script>alert(1)</script>@example.com"}, {"password", "whatever"}});
    EXPECT_EQ(hostile.body.find("<script>alert(1)"), std::string::npos);
    EXPECT_NE(hostile.body.find("&lt;script&gt;"), std::string::npos);

    // The form keeps working for the next attempt.
    const HttpReply right = submit(browser, requestId, {{"email", email}, {"password", "pass-word-5"}});
    EXPECT_EQ(right.status, 302);
    EXPECT_EQ(poll(requestId)["code"], 0);
}

TEST_F(DesktopSignInTest, malformedRequestIdsAreRefused)
{
    for (const std::string &requestId :
         std::vector<std::string> {"short", "has space 12345", std::string(129, 'a'), "abc/def/ghi",
                                   "abc%00defghij", "<script>x</script>"}) {
        SCOPED_TRACE(requestId);
        const HttpReply page =
            Browser(s_server->webPort())
                .get("/desktop-auth?redirect=" + urlEncode(Callback) + "&request_id=" + urlEncode(requestId));
        EXPECT_EQ(page.status, 400);
        EXPECT_EQ(page.body.find("<form"), std::string::npos);
        EXPECT_EQ(poll(requestId)["code"], 2);
    }
    HttpCall withoutId;
    withoutId.target = "/api/corvane-server/auth/desktop-session";
    const HttpReply reply = httpCall(s_server->webPort(), withoutId);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.json()["code"], 2);
}

TEST_F(DesktopSignInTest, theOtherPagesAnswerInBothLanguages)
{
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

TEST(DesktopSignUpSetting, isOnForLoopbackOnlyUnlessAFlagSaysOtherwise)
{
    struct Case
    {
        std::vector<std::string> arguments;
        bool offered;
    };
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
        EXPECT_EQ(page.body.find("name=\"display_name\"") != std::string::npos, c.offered);
        EXPECT_EQ(browser.get(path).body.find("Create one") != std::string::npos, c.offered);

        const HttpReply posted = browser.postForm("/desktop-auth",
                                                  {{"csrf_token", Browser::csrfField(page.body)},
                                                   {"mode", "signup"},
                                                   {"redirect", Callback},
                                                   {"email", "new@example.com"},
                                                   {"password", "pass-word-6"}});
        EXPECT_EQ(posted.status, c.offered ? 302 : 403);
        EXPECT_EQ(ApiClient(server->apiPort()).login("new@example.com", "pass-word-6").empty(), !c.offered);
    }
}

} // namespace
