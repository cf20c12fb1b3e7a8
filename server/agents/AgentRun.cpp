/*
 * Carries out one agent run and streams it to the client as newline-delimited JSON events through
 * the line sink. The model's tool calls run here: executeCommand, readTerminal and
 * serverPreflight. Each call is announced with a tool_call event, run over the user's SSH link or
 * terminal session, audited, and answered with a tool_result event. Commands the risk classifier
 * does not judge read-only are not run. Instead an approval is stored and the user is asked, and
 * runConfirmed runs such a command later without the check. m_sendMutex guards the sink and the
 * event list, which heartbeat reaches from another thread. Only the first finish or fail takes
 * effect; it emits done or error, closes the stream and stores the answer with its kept events.
 */
#include "AgentRun.h"

#include "HostSurvey.h"
#include "RiskClassifier.h"
#include "SecretMask.h"
#include "TerminalPrompt.h"
#include "audit/AuditLog.h"
#include "core/Log.h"
#include "core/Random.h"
#include "core/Time.h"
#include "ssh/LinkRegistry.h"
#include "store/AgentStore.h"
#include "terminal/TerminalRegistry.h"

namespace brivane::server::agents {

namespace {

// 256 KiB is kept per output stream, and 16 KiB of the joined output goes to the client and the
// model.
constexpr std::size_t MaxCommandOutputBytes = 256 * 1024; // kept per stream from the host
constexpr std::size_t MaxReportedOutputBytes = 16 * 1024; // reported to the client and the model

// The end of a long output (where errors usually are), cut at a line start.
std::string tailOf(const std::string &text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // For example, a 20,000-byte text with a 16,384-byte cap starts at byte 3,616 and moves just
    // past the next newline. With no later newline the cut falls mid-line, and the "…\n" prefix
    // can push the result a few bytes past the cap.
    std::size_t start = text.size() - maxBytes;
    const std::size_t lineStart = text.find('\n', start);
    if (lineStart != std::string::npos && lineStart + 1 < text.size())
        start = lineStart + 1;
    return "…\n" + text.substr(start);
}

// Bytes that are not valid UTF-8 would make the event unserialisable: replace them.
std::string validUtf8(const std::string &text)
{
    // Dumping with the replace handler swaps invalid bytes for U+FFFD. Parsing the dump back
    // yields the cleaned string.
    const std::string quoted =
        nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return nlohmann::json::parse(quoted).get<std::string>();
}

std::string newToolCallId()
{
    return "call_" + randomUrlSafeToken(12);
}

} // namespace

AgentRun::AgentRun(RunSetup setup, RunServices services, LineSink sink)
    : m_setup(std::move(setup)), m_services(services), m_sink(std::move(sink))
{
}

void AgentRun::emit(nlohmann::json event)
{
    event["runId"] = m_setup.runId;
    const std::string kind = event.value("event", "");
    // The event is serialised before the lock is taken, so the locked section only appends and
    // writes.
    const std::string line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    bool gone = false;
    {
        std::lock_guard lock(m_sendMutex);
        // After a done or error event is sent, every later event is dropped. The done or error
        // event itself still goes out.
        if (m_closed)
            return;
        if (kind == "done" || kind == "error")
            m_closed = true;
        if (kind != "heartbeat" && kind != "text")
            m_storedEvents.push_back(line.substr(0, line.size() - 1));
        // After the first failed write nothing more is written. cancel runs after the lock is
        // released, so the command is never cancelled under m_sendMutex.
        if (!m_clientGone && !m_sink(line))
            m_clientGone = gone = true;
    }
    // Nobody reads any more: the run and the command it runs stop.
    if (gone)
        cancel();
}

void AgentRun::heartbeat()
{
    // From the shared heartbeat thread, which must never wait on one slow client: a line being written
    // right now keeps the stream alive anyway.
    std::unique_lock lock(m_sendMutex, std::try_to_lock);
    // If an event is being written at this moment, the heartbeat is skipped rather than waited
    // for.
    if (!lock || m_closed || m_clientGone)
        return;
    // Heartbeats skip emit, so they are neither kept nor able to close the stream. A failed write
    // unlocks before cancelling, just as emit does.
    if (!m_sink(nlohmann::json({{"event", "heartbeat"}, {"runId", m_setup.runId}}).dump() + "\n")) {
        m_clientGone = true;
        lock.unlock();
        cancel();
    }
}

void AgentRun::cancel()
{
    // This can be reached from the heartbeat thread or from emit. It sets the flag and stops any
    // command running now.
    m_cancelled = true;
    m_command.cancel();
}

void AgentRun::setText(std::string fullText)
{
    m_text = std::move(fullText);
    // Each text event carries the whole text so far, not just the new part.
    emit({{"event", "text"}, {"fullText", m_text}});
}

void AgentRun::endRound(int currentStep, bool shouldContinue)
{
    emit({{"event", "round_end"},
          {"stepInfo",
           {{"currentStep", currentStep},
            {"maxSteps", m_setup.maxRounds},
            {"totalToolCalls", m_toolCalls},
            {"shouldContinue", shouldContinue}}}});
}

void AgentRun::report(const std::string &toolCallId, const std::string &toolName,
                      const nlohmann::json &content, bool error)
{
    // The content is sent as a JSON string, not as a nested object.
    emit({{"event", "tool_result"},
          {"toolCallId", toolCallId},
          {"toolName", toolName},
          {"content", content.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)},
          {"status", error ? "error" : "success"}});
}

void AgentRun::askUser(const std::string &toolCallId, const std::string &toolName, nlohmann::json request)
{
    emit({{"event", "user_action_required"},
          {"toolCallId", toolCallId},
          {"toolName", toolName},
          {"userActionRequired", std::move(request)}});
}

ToolOutcome AgentRun::callTool(const std::string &toolName, const nlohmann::json &arguments)
{
    // Every call gets a fresh id, adds to the tool-call count shown in round_end, and is announced
    // before it is dispatched.
    const std::string toolCallId = newToolCallId();
    ++m_toolCalls;
    emit({{"event", "tool_call"},
          {"toolCallId", toolCallId},
          {"toolName", toolName},
          {"toolInput", arguments.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)}});
    if (toolName == "executeCommand") {
        // A missing, non-string or empty command gives an error result without running anything.
        const auto command =
            arguments.is_object() && arguments.contains("command") && arguments["command"].is_string()
            ? arguments["command"].get<std::string>()
            : std::string();
        if (command.empty()) {
            const std::string problem =
                say("executeCommand needs a \"command\" argument.", "executeCommand 需要参数 \"command\"。");
            report(toolCallId, toolName, {{"output", problem}}, true);
            return {toolCallId, false, false, true, -1, problem};
        }
        // Set for a command that only the user can run, in the terminal: one that asks for a password.
        const bool inTerminal = arguments.contains("inTerminal") && arguments["inTerminal"].is_boolean() &&
            arguments["inTerminal"].get<bool>();
        return executeCommand(toolCallId, command, false, inTerminal);
    }
    if (toolName == "readTerminal") {
        int lines = 200;
        // Lines default to 200, and an integer is clamped to 1–2000. For example, 5000 gives 2000
        // and 0 gives 1; any value that is not an integer keeps 200.
        if (arguments.is_object() && arguments.contains("lines") && arguments["lines"].is_number_integer())
            lines = std::clamp(arguments["lines"].get<int>(), 1, 2000);
        return readTerminal(toolCallId, lines);
    }
    if (toolName == "serverPreflight")
        return serverPreflight(toolCallId);
    const std::string problem = say("Unknown tool: ", "未知工具：") + toolName;
    report(toolCallId, toolName, {{"output", problem}}, true);
    return {toolCallId, false, false, true, -1, problem};
}

ToolOutcome AgentRun::runConfirmed(const std::string &command)
{
    // This is announced like a model call but runs with confirmed set, so the risk classification
    // is skipped. The control-character check still applies.
    const std::string toolCallId = newToolCallId();
    ++m_toolCalls;
    emit({{"event", "tool_call"},
          {"toolCallId", toolCallId},
          {"toolName", "executeCommand"},
          {"toolInput", nlohmann::json({{"command", command}}).dump()}});
    return executeCommand(toolCallId, command, true);
}

std::shared_ptr<ssh::SshLink> AgentRun::link(std::string &problem)
{
    // Without a linked terminal there is no connection to use. problem receives the text to
    // report.
    if (m_setup.terminalSessionId.empty()) {
        problem = say("No terminal is open for this conversation: open an SSH terminal to the server first.",
                      "当前会话没有关联的终端：请先打开到服务器的 SSH 终端。");
        return nullptr;
    }
    // Links are keyed by user and connection, and a link that is no longer alive counts as
    // unavailable.
    auto found = m_services.links.find({m_setup.userId, m_setup.connectionId});
    if (!found || !found->isAlive()) {
        problem = say("The SSH connection of this terminal is not available; reconnect it and try again.",
                      "该终端的 SSH 连接不可用，请重新连接后再试。");
        return nullptr;
    }
    return found;
}

void AgentRun::logCommandEnd(const std::string &toolCallId, std::chrono::steady_clock::time_point started,
                             const RemoteCommand::Outcome &outcome) const
{
    // Timings and the outcome only: the command text may carry secrets.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // The outcome is one of: the error code's message if the command could not run, timed_out,
    // cancelled or ran.
    std::string how = outcome.cancelled ? "cancelled" : "ran";
    if (!outcome.result)
        how = outcome.result.error().code.message();
    else if (outcome.result->timedOut)
        how = "timed_out";
    log::info("agent_command", {{"run", m_setup.runId},
                                {"call", toolCallId},
                                {"ms", std::to_string(millis.count())},
                                {"outcome", how}});
}

ToolOutcome AgentRun::executeCommand(const std::string &toolCallId, const std::string &command,
                                     bool confirmed, bool inTerminal)
{
    const std::string toolName = "executeCommand";
    // This check comes before the confirmed branch, so it applies to approved commands too.
    if (hasControlCharacters(command)) {
        const std::string problem =
            say("Refused: the command contains control characters.", "已拒绝：命令包含控制字符。");
        report(toolCallId, toolName, {{"output", problem}}, true);
        return {toolCallId, false, false, true, -1, problem};
    }
    if (!confirmed) {
        RiskVerdict verdict = classifyCommand(command);
        // A command that must run in the terminal always needs manual approval, whatever the
        // classifier says.
        if (inTerminal) {
            verdict.readOnly = false;
            verdict.manualOnly = true;
        }
        if (!verdict.readOnly) {
            const std::string riskType(riskTypeName(verdict.riskType));
            const std::string reason = riskReasonText(language(), verdict.reason);
            nlohmann::json request {{"mode", "approval"},
                                    {"command", command},
                                    {"title", approvalTitle(language(), verdict.manualOnly)},
                                    {"reason", reason},
                                    {"canContinue", true}};
            if (!riskType.empty())
                request["riskType"] = riskType;
            if (verdict.manualOnly)
                request["manualOnly"] = true;
            // The audit status follows whether storing the approval succeeded. The command is
            // masked before it is recorded.
            auto stored = m_services.store.addApproval(m_setup.userId,
                                                       AgentApprovalRecord {m_setup.sessionId, toolCallId,
                                                                            m_setup.runId, command, riskType,
                                                                            verdict.manualOnly, nowMicros()});
            m_services.audit.record({"AGENT_APPROVAL_REQUESTED", stored ? audit::Success : audit::Failed,
                                     m_setup.userId, m_setup.connectionId, m_setup.clientAddress,
                                     maskSecrets(command)});
            askUser(toolCallId, toolName, request);
            const std::string waiting =
                say("Not run: this command waits for the user's approval.", "未执行：该命令需要用户确认。");
            nlohmann::json content {{"output", waiting},
                                    {"requiresApproval", true},
                                    {"reason", reason},
                                    {"userActionRequired", request}};
            if (!riskType.empty())
                content["riskType"] = riskType;
            // This is reported as a success with requiresApproval. The returned text tells the
            // model the command did not run and must not be retried.
            report(toolCallId, toolName, content, false);
            return {toolCallId,
                    false,
                    true,
                    false,
                    -1,
                    "The command was not run: it needs the user's approval (" + reason +
                        "). The user sees an approval card with the exact command; do not retry it."};
        }
    }
    std::string problem;
    auto host = link(problem);
    if (!host) {
        report(toolCallId, toolName, {{"output", problem}}, true);
        return {toolCallId, false, false, true, -1, problem};
    }
    const auto started = std::chrono::steady_clock::now();
    // The command runs with the service timeout and the per-stream output cap. cancel() can stop
    // it from another thread.
    const auto outcome = m_command.run(host, command, m_services.commandTimeout, MaxCommandOutputBytes);
    logCommandEnd(toolCallId, started, outcome);
    ToolOutcome result {toolCallId, true, false, false, -1, {}};
    // A stopped command still counts as ran but failed. A command that could not start counts as
    // not ran.
    if (outcome.cancelled) {
        result.failed = true;
        result.output = say("Stopped.", "已停止。");
    } else if (!outcome.result) {
        result.ran = false;
        result.failed = true;
        result.output =
            say("The command could not be run: ", "命令无法执行：") + outcome.result.error().message;
    } else {
        const ssh::ExecResult &exec = *outcome.result;
        std::string text = exec.standardOutput;
        if (!exec.standardError.empty()) {
            // Standard error follows standard output, with a newline between them when needed. For
            // example, "ok" and "warn" join as "ok\nwarn".
            if (!text.empty() && text.back() != '\n')
                text += '\n';
            text += exec.standardError;
        }
        // The tail is taken before cleaning, so a multi-byte character split by the cut is
        // replaced rather than left invalid.
        text = validUtf8(tailOf(text, MaxReportedOutputBytes));
        result.exitStatus = exec.exitStatus;
        // A time-out is noted before a non-zero status. For example, status 2 appends "\n[exit
        // status 2]".
        if (exec.timedOut)
            text += say("\n[stopped after the time limit]", "\n[超时已停止]");
        else if (exec.exitStatus != 0)
            text += "\n[exit status " + std::to_string(exec.exitStatus) + "]";
        result.failed = exec.timedOut || exec.exitStatus != 0;
        result.output = text;
    }
    // Approved commands are audited under their own kind, and a time-out or non-zero exit counts
    // as failed.
    m_services.audit.record({confirmed ? "AGENT_COMMAND_CONFIRMED" : "AGENT_COMMAND",
                             result.failed ? audit::Failed : audit::Success, m_setup.userId,
                             m_setup.connectionId, m_setup.clientAddress, maskSecrets(command)});
    report(toolCallId, toolName, {{"output", result.output}}, result.failed);
    return result;
}

ToolOutcome AgentRun::readTerminal(const std::string &toolCallId, int lines)
{
    const std::string toolName = "readTerminal";
    // An empty terminal id skips the lookup.
    auto session = m_setup.terminalSessionId.empty()
        ? nullptr
        : m_services.terminals.find(m_setup.userId, m_setup.terminalSessionId);
    if (!session) {
        const std::string problem = say("No terminal session to read.", "没有可读取的终端会话。");
        report(toolCallId, toolName, {{"output", problem}}, true);
        return {toolCallId, false, false, true, -1, problem};
    }
    // The recent output becomes plain text, then its last lines are taken and the UTF-8 cleaned.
    const std::string screen = validUtf8(lastLines(plainTerminalText(session->recentOutput()), lines));
    nlohmann::json content {{"output", screen}};
    ToolOutcome outcome {toolCallId, true, false, false, 0, screen};
    // When a prompt is seen, the user is asked to answer in the terminal, with canContinue false.
    // The outcome waits for the user, yet the report is not an error.
    if (const auto prompt = waitingPrompt(screen)) {
        nlohmann::json request {{"mode", "terminal_input"},
                                {"title", say("The terminal is waiting for input", "终端正在等待输入")},
                                {"reason", say("The terminal shows: ", "终端显示：") + *prompt},
                                {"canContinue", false}};
        askUser(toolCallId, toolName, request);
        content["userActionRequired"] = request;
        outcome.waitsForUser = true;
        outcome.output += "\n[The terminal waits for keyboard input; the user was asked to answer it.]";
    }
    report(toolCallId, toolName, content, false);
    return outcome;
}

ToolOutcome AgentRun::serverPreflight(const std::string &toolCallId)
{
    const std::string toolName = "serverPreflight";
    std::string problem;
    auto host = link(problem);
    if (!host) {
        report(toolCallId, toolName, {{"output", problem}}, true);
        return {toolCallId, false, false, true, -1, problem};
    }
    const auto outcome =
        m_command.run(host, surveyScript(), m_services.commandTimeout, MaxCommandOutputBytes);
    // Only cancellation or a failure to start counts as an error here. Otherwise the survey's
    // standard output is parsed and reported as JSON text.
    if (outcome.cancelled || !outcome.result) {
        problem = outcome.cancelled
            ? say("Stopped.", "已停止。")
            : say("The survey could not run: ", "主机检查无法执行：") + outcome.result.error().message;
        report(toolCallId, toolName, {{"output", problem}}, true);
        return {toolCallId, false, false, true, -1, problem};
    }
    const std::string survey = parseSurvey(outcome.result->standardOutput)
                                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    m_services.audit.record({"AGENT_COMMAND", audit::Success, m_setup.userId, m_setup.connectionId,
                             m_setup.clientAddress, "serverPreflight"});
    report(toolCallId, toolName, {{"output", survey}}, false);
    return {toolCallId, true, false, false, 0, survey};
}

void AgentRun::finish(const std::string &answer)
{
    // Whichever of finish or fail comes first ends the run. Later calls do nothing.
    if (m_finished)
        return;
    // The done event closes the stream in emit before the answer is stored.
    emit({{"event", "done"}, {"content", answer}});
    m_finished = true;
    store(answer);
}

void AgentRun::fail(const std::string &errorCode, const std::string &message, const std::string &action)
{
    if (m_finished)
        return;
    nlohmann::json event {{"event", "error"}, {"content", message}, {"errorCode", errorCode}};
    if (!action.empty())
        event["action"] = action;
    emit(std::move(event));
    m_finished = true;
    // The stored content is the streamed text, a blank line and then the error, or the error alone
    // when no text was streamed.
    store(m_text.empty() ? message : m_text + "\n\n" + message);
}

void AgentRun::store(const std::string &content)
{
    AgentMessageRecord message;
    message.id = newUuid();
    message.sessionId = m_setup.sessionId;
    message.role = "assistant";
    message.content = validUtf8(content);
    message.runId = m_setup.runId;
    message.metadataJson = nlohmann::json({{"terminalSessionId", m_setup.terminalSessionId},
                                           {"connectionId", m_setup.connectionId}})
                               .dump();
    message.createdAt = nowMicros();
    {
        std::lock_guard lock(m_sendMutex);
        // Kept events are numbered from 1, and that number serves as both their id and their step
        // index. They are copied under the send mutex because emit appends to the list.
        std::int64_t index = 0;
        for (const std::string &event : m_storedEvents) {
            ++index;
            message.events.push_back({index, index, event});
        }
    }
    // A storage failure is only audited. By now the stream is already closed.
    if (auto stored = m_services.store.appendMessage(m_setup.userId, message, {}); !stored)
        m_services.audit.record({"AGENT_RUN", audit::Failed, m_setup.userId, m_setup.connectionId,
                                 m_setup.clientAddress, "storing the answer failed"});
}

} // namespace brivane::server::agents
