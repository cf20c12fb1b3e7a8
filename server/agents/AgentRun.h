#pragma once

#include "AgentText.h"
#include "RemoteCommand.h"
#include "ToolOutcome.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace brivane::server {
class AgentStore;
class AuditLog;
struct StoredRunEvent;
namespace ssh {
class LinkRegistry;
}
namespace terminal {
class TerminalRegistry;
}
} // namespace brivane::server

namespace brivane::server::agents {

// What a run reaches besides its own state.
struct RunServices
{
    AgentStore &store;
    AuditLog &audit;
    terminal::TerminalRegistry &terminals;
    ssh::LinkRegistry &links;
    std::chrono::milliseconds commandTimeout {std::chrono::seconds(60)};
};

struct RunSetup
{
    std::string userId;
    std::string clientAddress;
    std::string sessionId;
    std::string runId;
    std::string agentType;
    std::string message; // as sent
    std::string question; // without the server line
    std::string terminalSessionId; // "" without a target terminal
    std::string connectionId; // of that terminal
    Language language = Language::English;
    int maxRounds = 8;
};

// One run of an agent on one user message: the events it sends (each line flushed to the client and, apart
// from heartbeats and text, kept for the stored history), its tool calls and their gate, and its end.
// Engines call it from the run's own thread; cancel() and heartbeat() come from other threads.
class AgentRun
{
public:
    using LineSink = std::function<bool(const std::string &line)>; // false: the client is gone

    AgentRun(RunSetup setup, RunServices services, LineSink sink);

    const RunSetup &setup() const { return m_setup; }
    Language language() const { return m_setup.language; }
    std::string say(std::string_view english, std::string_view chinese) const
    {
        return agents::say(m_setup.language, english, chinese);
    }
    bool cancelled() const { return m_cancelled.load(); }
    bool hasTerminal() const { return !m_setup.terminalSessionId.empty(); }

    // The whole reply so far (a "text" event).
    void setText(std::string fullText);
    const std::string &text() const { return m_text; }

    // Announces the call, runs it (or asks the user) and reports the result.
    ToolOutcome callTool(const std::string &toolName, const nlohmann::json &arguments);
    // Runs a command the user confirmed for an approval the run found (no classification), reported as an
    // executeCommand call.
    ToolOutcome runConfirmed(const std::string &command);
    int toolCalls() const { return m_toolCalls; }

    // A "round_end" event.
    void endRound(int currentStep, bool shouldContinue);

    // Ends the run: "done" with the answer, or "error". The assistant message is stored either way.
    void finish(const std::string &answer);
    void fail(const std::string &errorCode, const std::string &message, const std::string &action = {});
    bool finished() const { return m_finished; }

    // From other threads.
    void cancel();
    void heartbeat();

private:
    void emit(nlohmann::json event);
    ToolOutcome executeCommand(const std::string &toolCallId, const std::string &command, bool confirmed,
                               bool inTerminal = false);
    void logCommandEnd(const std::string &toolCallId, std::chrono::steady_clock::time_point started,
                       const RemoteCommand::Outcome &outcome) const;
    ToolOutcome readTerminal(const std::string &toolCallId, int lines);
    ToolOutcome serverPreflight(const std::string &toolCallId);
    void report(const std::string &toolCallId, const std::string &toolName, const nlohmann::json &content,
                bool error);
    void askUser(const std::string &toolCallId, const std::string &toolName, nlohmann::json request);
    std::shared_ptr<ssh::SshLink> link(std::string &problem);
    void store(const std::string &content);

    RunSetup m_setup;
    RunServices m_services;
    LineSink m_sink;
    std::mutex m_sendMutex; // one line at a time; guards m_clientGone and m_events
    bool m_clientGone = false;
    bool m_closed = false; // the last event went out: heartbeats from now on are dropped
    std::vector<std::string> m_storedEvents;
    std::atomic<bool> m_cancelled {false};
    RemoteCommand m_command;
    std::string m_text;
    int m_toolCalls = 0;
    bool m_finished = false;
    std::string m_engineName;
};

} // namespace brivane::server::agents
