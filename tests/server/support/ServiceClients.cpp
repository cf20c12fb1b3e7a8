#include "ServiceClients.h"

#include "http/UrlCoding.h"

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
    if (!rawBody.empty())
        call.headers.emplace_back("Content-Type", "application/json");
    if (!token.empty())
        call.headers.emplace_back("Authorization", "Bearer " + token);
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
    if (std::regex_search(html, match, std::regex(R"re(name="csrf_token" value="([^"]*)")re")))
        return match[1];
    return {};
}

void Browser::keepCookies(const HttpReply &reply)
{
    for (const auto &[name, value] : reply.headers) {
        if (name != "set-cookie")
            continue;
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
    for (const auto &[name, value] : m_cookies) {
        if (!header.empty())
            header += "; ";
        header += name + "=" + value;
    }
    return {{"Cookie", header}};
}

std::string RunningServerTest::newEmail()
{
    static std::atomic<int> counter {0};
    return "user-" + std::to_string(++counter) + "@example.com";
}

std::string RunningServerTest::signedInUser()
{
    const std::string email = newEmail();
    EXPECT_EQ(addUser(s_server->dataDir(), email, "pass-word-1").exitCode, 0);
    return api().login(email, "pass-word-1");
}

} // namespace brivane::server::testing
