/*
 * Sends one streaming chat-completion request through libcurl and turns the server-sent-event
 * reply into either a completion or a categorised ProviderError. complete builds the JSON body and
 * headers, then runs curl_easy_perform with a Transfer that both callbacks share: onData passes
 * 200 bodies to CompletionStream and keeps other bodies for the error message, while onProgress
 * aborts on cancellation or on silence longer than the timeout. CompletionStream::feed splits the
 * bytes into lines and hands each data payload to handle, which gathers content, refusal text and
 * tool-call fragments. initialiseHttpClient wraps curl_global_init, which libcurl expects before
 * any request is made.
 */
#include "ChatCompletions.h"

#include <curl/curl.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace brivane::server::agents {

namespace {

using Clock = std::chrono::steady_clock;

// Every occurrence of the secret becomes *** before the text is cut to 300 bytes, so a key echoed
// anywhere in a provider message is masked.
std::string excerpt(std::string text, const std::string &secret)
{
    if (!secret.empty()) {
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
            text.replace(at, secret.size(), "***");
    }
    if (text.size() > 300)
        text = text.substr(0, 300) + "…";
    return text;
}

// The provider's own words from an error body, when it has any.
std::string providerMessage(const std::string &body)
{
    // A body that is not JSON throws and falls through to the raw body; otherwise the lookup order
    // is error as a string, then error.message, then a top-level message.
    try {
        const auto json = nlohmann::json::parse(body);
        if (json.contains("error")) {
            const auto &error = json["error"];
            if (error.is_string())
                return error.get<std::string>();
            if (error.is_object() && error.contains("message") && error["message"].is_string())
                return error["message"].get<std::string>();
        }
        if (json.contains("message") && json["message"].is_string())
            return json["message"].get<std::string>();
    } catch (...) {
    }
    return body;
}

// Takes a copy because it lowercases it, so the match ignores ASCII case.
bool mentionsRefusal(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text.find("content_filter") != std::string::npos ||
        text.find("cyber_policy") != std::string::npos || text.find("high-risk") != std::string::npos ||
        text.find("content policy") != std::string::npos;
}

// Order decides the code: auth, 404, 429 and timeout statuses win over refusal wording. A 400
// whose body mentions content_filter becomes provider_rejected, but a 403 with the same body stays
// provider_auth_failed. With a message, the text reads "Model provider answered HTTP 500: ...".
ProviderError errorForStatus(long status, const std::string &body, const std::string &key)
{
    const std::string said = excerpt(providerMessage(body), key);
    const std::string prefix =
        "Model provider answered HTTP " + std::to_string(status) + (said.empty() ? "" : ": ");
    if (status == 401 || status == 403)
        return {"provider_auth_failed", prefix + said};
    if (status == 404)
        return {"provider_not_found", prefix + said};
    if (status == 429)
        return {"provider_rate_limited", prefix + said};
    if (status == 408 || status == 504)
        return {"provider_timeout", prefix + said};
    if (mentionsRefusal(body))
        return {"provider_rejected", prefix + said};
    if (status == 400 || status == 422)
        return {"provider_bad_request", prefix + said};
    return {"provider_error", prefix + said};
}

// State shared by the curl callbacks through their user pointer; the two function pointers refer
// to complete's arguments and are only valid while complete runs.
struct Transfer
{
    CompletionStream stream;
    std::string errorBody; // of an answer that is not 200
    // Stays 0 until the first chunk of the body arrives.
    long status = 0;
    const std::function<void(const std::string &)> *onContent = nullptr;
    const std::function<bool()> *cancelled = nullptr;
    // The timeout measures silence since the last chunk, counted from construction before any
    // data, not the total length of the answer.
    Clock::time_point lastData = Clock::now();
    std::chrono::seconds timeout {120};
    bool timedOut = false;
    CURL *curl = nullptr;
};

// Returning the full byte count tells curl to keep going. Error bodies stop growing once they
// reach 64 KiB, and a single chunk may carry them past that mark.
size_t onData(char *data, size_t size, size_t count, void *user)
{
    auto &transfer = *static_cast<Transfer *>(user);
    const std::size_t bytes = size * count;
    transfer.lastData = Clock::now();
    // The response code is read once, on the first chunk, and decides where every later chunk
    // goes.
    if (transfer.status == 0)
        curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &transfer.status);
    if (transfer.status != 200) {
        if (transfer.errorBody.size() < 64 * 1024)
            transfer.errorBody.append(data, bytes);
        return bytes;
    }
    transfer.stream.feed(std::string_view(data, bytes), *transfer.onContent);
    return bytes;
}

// A nonzero return makes curl abort the transfer; timedOut lets complete tell silence apart from
// cancellation.
int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto &transfer = *static_cast<Transfer *>(user);
    if ((*transfer.cancelled)())
        return 1;
    if (Clock::now() - transfer.lastData > transfer.timeout) {
        transfer.timedOut = true;
        return 1;
    }
    return 0;
}

} // namespace

void initialiseHttpClient()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

// Only complete lines are processed, and a trailing partial line stays in m_buffer for the next
// call. For example, "data: {" followed later by "}\n" is handled as one line. Lines ending in
// "\r\n" lose the carriage return.
void CompletionStream::feed(std::string_view bytes, const std::function<void(const std::string &)> &onContent)
{
    m_buffer.append(bytes);
    std::size_t start = 0;
    // The search resumes after the previous newline, and start marks how much has been consumed.
    for (std::size_t end = m_buffer.find('\n'); end != std::string::npos; end = m_buffer.find('\n', start)) {
        std::string_view line(m_buffer.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.substr(0, 5) != "data:")
            continue; // event names, comments, blank separators
        line.remove_prefix(5);
        // Leading spaces after the prefix are dropped, so "data:  [DONE]" matches the end marker.
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        handle(line, onContent);
    }
    // Removes only the consumed lines and keeps the unfinished tail.
    m_buffer.erase(0, start);
}

void CompletionStream::handle(std::string_view data,
                              const std::function<void(const std::string &)> &onContent)
{
    if (data == "[DONE]") {
        m_done = true;
        return;
    }
    // Parsing without exceptions yields a discarded value for bad JSON, so malformed chunks are
    // skipped instead of failing the run.
    nlohmann::json chunk = nlohmann::json::parse(data, nullptr, false);
    if (chunk.is_discarded() || !chunk.is_object())
        return;
    if (chunk.contains("error")) {
        const auto &error = chunk["error"];
        // An error object contributes its message, or its JSON text when it has none; any other
        // error value is dumped whole.
        m_error = error.is_object() ? error.value("message", error.dump()) : error.dump();
        m_done = true;
        return;
    }
    if (!chunk.contains("choices") || !chunk["choices"].is_array() || chunk["choices"].empty())
        return;
    // Only the first choice is read.
    const auto &choice = chunk["choices"][0];
    if (choice.contains("delta") && choice["delta"].is_object()) {
        const auto &delta = choice["delta"];
        if (delta.contains("content") && delta["content"].is_string()) {
            const std::string piece = delta["content"].get<std::string>();
            if (!piece.empty()) {
                m_completion.content += piece;
                // The callback receives all content so far, not just the new piece.
                if (onContent)
                    onContent(m_completion.content);
            }
        }
        if (delta.contains("refusal") && delta["refusal"].is_string())
            m_refusal += delta["refusal"].get<std::string>();
        if (delta.contains("tool_calls") && delta["tool_calls"].is_array()) {
            for (const auto &call : delta["tool_calls"]) {
                // Tool calls arrive as fragments keyed by index, and id, name and arguments are
                // concatenated across chunks. A missing index counts as 0, and indexes above 64
                // are skipped, which keeps the vector at no more than 65 entries.
                const std::size_t index = call.value("index", std::size_t {0});
                if (index > 64)
                    continue;
                if (m_completion.toolCalls.size() <= index)
                    m_completion.toolCalls.resize(index + 1);
                ToolCallRequest &target = m_completion.toolCalls[index];
                if (call.contains("id") && call["id"].is_string())
                    target.id += call["id"].get<std::string>();
                if (call.contains("function") && call["function"].is_object()) {
                    const auto &function = call["function"];
                    if (function.contains("name") && function["name"].is_string())
                        target.name += function["name"].get<std::string>();
                    if (function.contains("arguments") && function["arguments"].is_string())
                        target.arguments += function["arguments"].get<std::string>();
                }
            }
        }
    }
    // Any finish_reason string ends the stream, even if no [DONE] line follows.
    if (choice.contains("finish_reason") && choice["finish_reason"].is_string()) {
        m_completion.finishReason = choice["finish_reason"].get<std::string>();
        m_done = true;
    }
}

ChatCompletions::ChatCompletions(ProviderSettings settings) : m_settings(std::move(settings))
{
}

ChatCompletions::Result ChatCompletions::complete(const nlohmann::json &messages, const nlohmann::json &tools,
                                                  const std::function<void(const std::string &)> &onContent,
                                                  const std::function<bool()> &cancelled) const
{
    nlohmann::json request {{"model", m_settings.model}, {"messages", messages}, {"stream", true}};
    // tools and tool_choice are sent only when tools is non-empty.
    if (!tools.empty()) {
        request["tools"] = tools;
        request["tool_choice"] = "auto";
    }
    // The replace handler turns invalid UTF-8 in the messages into U+FFFD instead of throwing.
    const std::string body = request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string url = m_settings.baseUrl;
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    url += "/chat/completions";

    CURL *curl = curl_easy_init();
    if (!curl)
        return ProviderError {"provider_error", "The HTTP client could not start"};
    Transfer transfer;
    transfer.curl = curl;
    transfer.onContent = &onContent;
    transfer.cancelled = &cancelled;
    transfer.timeout = m_settings.timeout;
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Accept: text/event-stream");
    // Kept in a local so it can be zeroed once the transfer is over.
    std::string authorization;
    if (!m_settings.apiKey.empty()) {
        authorization = "Authorization: Bearer " + m_settings.apiKey;
        headers = curl_slist_append(headers, authorization.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl does not copy POSTFIELDS, so body must outlive curl_easy_perform.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Progress must be enabled, or onProgress is never called and neither cancellation nor the
    // silence timeout works.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Stops curl from using signals for its timeouts, which matters when requests run off the main
    // thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The connect timeout is the provider timeout capped at 30 s: 120 gives 30, while 10 stays 10.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(std::min<long>(m_settings.timeout.count(), 30)));
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "brivane-server");
    const CURLcode code = curl_easy_perform(curl);
    // Read again because onData never runs when the answer has no body.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    std::fill(authorization.begin(), authorization.end(), '\0');

    // Checked first, so a cancel that aborted the transfer is reported as cancelled rather than as
    // a timeout or an unreachable provider.
    if (cancelled())
        return ProviderError {"cancelled", "The run was stopped"};
    if (transfer.timedOut || code == CURLE_OPERATION_TIMEDOUT)
        return ProviderError {"provider_timeout",
                              "Model provider timed out: nothing arrived for " +
                                  std::to_string(m_settings.timeout.count()) + " s"};
    // A curl error with no status means no HTTP answer arrived at all.
    if (code != CURLE_OK && transfer.status == 0)
        return ProviderError {"provider_unreachable",
                              std::string("Model provider could not be reached: ") +
                                  curl_easy_strerror(code)};
    if (transfer.status != 200)
        return errorForStatus(transfer.status, transfer.errorBody, m_settings.apiKey);
    const CompletionStream &stream = transfer.stream;
    if (!stream.error().empty()) {
        const std::string said = excerpt(stream.error(), m_settings.apiKey);
        return ProviderError {mentionsRefusal(said) ? "provider_rejected" : "provider_error",
                              "Model provider reported an error: " + said};
    }
    // Refusal text, or a content_filter finish reason, counts as a rejection even when the HTTP
    // status was 200.
    if (!stream.refusal().empty() || stream.completion().finishReason == "content_filter")
        return ProviderError {
            "provider_rejected",
            "Model provider refused: " +
                excerpt(stream.refusal().empty() ? "content_filter" : stream.refusal(), m_settings.apiKey)};
    // A 200 stream that ends without [DONE] or a finish_reason is reported as interrupted rather
    // than returned as partial output.
    if (code != CURLE_OK || !stream.done())
        return ProviderError {"provider_interrupted",
                              "The model provider's answer broke off before it was complete"};
    return stream.completion();
}

} // namespace brivane::server::agents
