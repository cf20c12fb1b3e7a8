#pragma once

#include <chrono>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <variant>
#include <vector>

namespace brivane::server::agents {

struct ProviderSettings
{
    std::string baseUrl; // "/chat/completions" is appended
    std::string model;
    std::string apiKey; // empty: no Authorization header
    std::chrono::seconds timeout {120}; // nothing received for this long ends the call
};

struct ToolCallRequest
{
    std::string id;
    std::string name;
    std::string arguments; // JSON text as the model wrote it
};

struct Completion
{
    std::string content;
    std::vector<ToolCallRequest> toolCalls;
    std::string finishReason;
};

struct ProviderError
{
    std::string code; // "provider_auth_failed", "provider_timeout", …
    std::string message; // for a person; never the key
};

// Assembles a streamed chat completion from its server-sent events: content deltas, tool calls whose id,
// name and arguments arrive in pieces (by index), the finish reason, a refusal or an error object.
class CompletionStream
{
public:
    // Feeds received bytes; `onContent` gets the whole content so far whenever it grew.
    void feed(std::string_view bytes, const std::function<void(const std::string &)> &onContent);
    bool done() const { return m_done; } // "[DONE]" or a finish reason arrived
    const Completion &completion() const { return m_completion; }
    const std::string &refusal() const { return m_refusal; }
    const std::string &error() const { return m_error; }

private:
    void handle(std::string_view data, const std::function<void(const std::string &)> &onContent);

    std::string m_buffer;
    Completion m_completion;
    std::string m_refusal;
    std::string m_error;
    bool m_done = false;
};

// One streamed chat-completions call over libcurl (proxies from the environment, TLS verified).
class ChatCompletions
{
public:
    explicit ChatCompletions(ProviderSettings settings);

    using Result = std::variant<Completion, ProviderError>;
    // `cancelled` is polled while the call runs; a cancelled call ends with code "cancelled".
    Result complete(const nlohmann::json &messages, const nlohmann::json &tools,
                    const std::function<void(const std::string &)> &onContent,
                    const std::function<bool()> &cancelled) const;

    const ProviderSettings &settings() const { return m_settings; }

private:
    ProviderSettings m_settings;
};

// Once per process, before threads start.
void initialiseHttpClient();

} // namespace brivane::server::agents
