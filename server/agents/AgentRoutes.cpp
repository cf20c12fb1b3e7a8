/*
 * Registers the authenticated HTTP routes for the agent feature. They list the one agent type,
 * create, list and fetch the caller's conversations, and return a conversation's message history
 * with its stored run steps. Two more routes start a streamed run and cancel one, both handed to
 * the service. Every store lookup is scoped by the caller's user id. Failures go back inside the
 * envelope: storage errors through failureResponse and a missing conversation as NotFound. Times
 * are kept in microseconds and sent in milliseconds.
 */
#include "AgentRoutes.h"

#include "AgentService.h"
#include "core/Random.h"
#include "core/Time.h"
#include "http/Envelope.h"
#include "http/JsonBody.h"
#include "http/Router.h"
#include "store/AgentStore.h"

#include <charconv>

namespace brivane::server::agents {

namespace {

// These are the upper bounds for the "limit" query parameter of the two list routes.
constexpr std::size_t MaxSessionsListed = 100;
constexpr std::size_t MaxMessagesListed = 500;

// Integer division truncates. For example, 1,700,000,123,456 µs becomes 1,700,000,123 ms.
std::int64_t millis(std::int64_t micros)
{
    return micros / 1000;
}

nlohmann::json sessionJson(const AgentSessionRecord &session)
{
    // The "agentId" field carries the same value as "agentType".
    return {{"id", session.id},
            {"agentType", session.agentType},
            {"agentId", session.agentType},
            {"title", session.title},
            {"messageCount", session.messageCount},
            {"createdAt", millis(session.createdAt)},
            {"updatedAt", millis(session.updatedAt)}};
}

nlohmann::json messageJson(const AgentMessageRecord &message)
{
    nlohmann::json json {{"id", message.id},           {"role", message.role},
                         {"content", message.content}, {"createdAt", millis(message.createdAt)},
                         {"runId", message.runId},     {"metadataJson", message.metadataJson}};
    // Only assistant messages get "steps". Each one comes from a stored run event, typed
    // "react_event", with outputJson holding that event's stored JSON line.
    if (message.role == "assistant") {
        nlohmann::json steps = nlohmann::json::array();
        for (const StoredRunEvent &event : message.events)
            steps.push_back({{"id", event.id},
                             {"stepType", "react_event"},
                             {"stepIndex", event.stepIndex},
                             {"outputJson", event.eventJson}});
        json["steps"] = std::move(steps);
    }
    return json;
}

std::size_t limitOf(const HttpRequest &request, std::size_t fallback, std::size_t most)
{
    // An absent, non-numeric or zero limit, or one with trailing characters, gives the fallback;
    // any other value is capped at most. For example, "50" gives 50, "5000" with most 500 gives
    // 500, and "12abc" or "-3" give the fallback.
    const auto text = request.query("limit");
    if (!text)
        return fallback;
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size() || value == 0)
        return fallback;
    return std::min(value, most);
}

HttpResponse storageFailure(const Failure &failure)
{
    return failureResponse(failure);
}

HttpResponse missingSession()
{
    // The error travels in the envelope with HTTP status 200 and the NotFound code.
    return envelopeError(200, codes::NotFound, "The conversation does not exist");
}

} // namespace

void addAgentRoutes(Router &router, AgentStore &store, AgentService &service)
{
    router.addAuthenticated(
        HttpMethod::Get, "/api/v1/agents", [&service](const HttpRequest &, const Caller &) {
            // Exactly one agent is listed, always enabled, with maxSteps taken from the service's
            // maxRounds option.
            return envelopeOk(nlohmann::json::array({{{"agentType", OpsAgentType},
                                                      {"agentId", OpsAgentType},
                                                      {"displayName", service.engine().displayName()},
                                                      {"enabled", true},
                                                      {"maxSteps", service.options().maxRounds}}}));
        });

    router.addAuthenticated(
        HttpMethod::Post, "/api/v1/agent-sessions",
        [&store](const HttpRequest &request, const Caller &caller) {
            // An empty body parses as {} so that every field falls back to its default.
            auto body = JsonBody::parse(request.body.empty() ? "{}" : request.body);
            if (!body)
                return failureResponse(body.error());
            const std::string agentType = body->optionalString("agentType", 64).value_or(OpsAgentType);
            // failure() reports problems from the field reads above, such as a wrong type or an
            // over-long agentType, so it must be checked after them.
            if (auto problem = body->failure())
                return failureResponse(*problem);
            if (agentType != OpsAgentType)
                return envelopeError(200, codes::InvalidArgument, "There is no agent of that type");
            const std::int64_t now = nowMicros();
            // A new session gets an "as_"-prefixed random id, an empty title and zero messages,
            // and its created and updated times are the same instant.
            AgentSessionRecord session {
                "as_" + randomUrlSafeToken(16), caller.userId, agentType, "", 0, now, now};
            if (auto created = store.createSession(session); !created)
                return storageFailure(created.error());
            return envelopeOk(sessionJson(session));
        });

    router.addAuthenticated(HttpMethod::Get, "/api/v1/agent-sessions",
                            [&store](const HttpRequest &request, const Caller &caller) {
                                // When agentType is absent, an empty string is passed on to the
                                // store.
                                const std::string agentType = request.query("agentType").value_or("");
                                auto sessions = store.listSessions(caller.userId, agentType,
                                                                   limitOf(request, 30, MaxSessionsListed));
                                if (!sessions)
                                    return storageFailure(sessions.error());
                                nlohmann::json list = nlohmann::json::array();
                                for (const AgentSessionRecord &session : *sessions)
                                    list.push_back(sessionJson(session));
                                return envelopeOk(list);
                            });

    router.addAuthenticated(HttpMethod::Get, "/api/v1/agent-sessions/{sessionId}",
                            [&store](const HttpRequest &request, const Caller &caller) {
                                auto session = store.findSession(caller.userId,
                                                                 request.pathParam("sessionId").value_or(""));
                                // The outer result carries storage errors. An empty inner value
                                // means this user has no session with that id.
                                if (!session)
                                    return storageFailure(session.error());
                                if (!*session)
                                    return missingSession();
                                return envelopeOk(sessionJson(**session));
                            });

    router.addAuthenticated(HttpMethod::Get, "/api/v1/agent-sessions/{sessionId}/messages",
                            [&store](const HttpRequest &request, const Caller &caller) {
                                const std::string sessionId = request.pathParam("sessionId").value_or("");
                                // The session is looked up first, so an unknown id answers
                                // NotFound instead of an empty message list.
                                auto session = store.findSession(caller.userId, sessionId);
                                if (!session)
                                    return storageFailure(session.error());
                                if (!*session)
                                    return missingSession();
                                auto messages = store.messages(caller.userId, sessionId,
                                                               limitOf(request, 100, MaxMessagesListed));
                                if (!messages)
                                    return storageFailure(messages.error());
                                nlohmann::json list = nlohmann::json::array();
                                for (const AgentMessageRecord &message : *messages)
                                    list.push_back(messageJson(message));
                                return envelopeOk(list);
                            });

    router.addAuthenticatedStream(HttpMethod::Post, "/api/v1/agent-runs/stream",
                                  [&service](const HttpRequest &request, const Caller &caller,
                                             std::shared_ptr<StreamExchange> exchange) {
                                      // The exchange passes to the service, which writes the
                                      // streamed run. This handler builds no response itself.
                                      service.startRun(caller.userId, request.clientAddress,
                                                       std::move(exchange));
                                  });

    router.addAuthenticated(HttpMethod::Post, "/api/v1/agent-runs/stream/cancel",
                            [&service](const HttpRequest &request, const Caller &caller) {
                                // Unlike session creation, an empty body is not replaced by {}
                                // here.
                                auto body = JsonBody::parse(request.body);
                                if (!body)
                                    return failureResponse(body.error());
                                // requiredString records a failure when sessionId is missing, and
                                // failure() reports it below. A missing runId becomes an empty
                                // string.
                                const std::string sessionId = body->requiredString("sessionId", 128);
                                const std::string runId = body->optionalString("runId", 128).value_or("");
                                (void)body->optionalString("agentType", 64);
                                if (auto problem = body->failure())
                                    return failureResponse(*problem);
                                return envelopeOk(service.cancel(caller.userId, sessionId, runId));
                            });
}

} // namespace brivane::server::agents
