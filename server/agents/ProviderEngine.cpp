/*
 * Builds a chat-completions conversation from the system prompt, earlier turns and the new
 * message, then loops through rounds in which the model either answers or asks for tools. Tool
 * calls are run through the AgentRun, and their outputs are appended as tool messages before the
 * next request. Streaming text and the final answer go to the same AgentRun, which also supplies
 * cancellation, language and the round limit. A confirmed follow-up is replayed as the model's own
 * earlier tool call so that the model sees the approved command and its output as one exchange.
 */
#include "ProviderEngine.h"

#include "AgentRun.h"

#include <nlohmann/json.hpp>

namespace brivane::server::agents {

namespace {

std::string systemPrompt(Language language)
{
    std::string prompt =
        "You are Brivane, an operations assistant working on a Linux server through the user's SSH terminal. "
        "Diagnose with the tools: executeCommand runs one shell command on the server (read-only commands "
        "run at "
        "once; anything that changes the server is shown to the user for approval and does not run until "
        "they "
        "confirm), readTerminal shows the recent output of the user's terminal, serverPreflight surveys the "
        "host. Prefer small read-only checks, explain what you found with the numbers you saw, and keep "
        "answers "
        "short and in Markdown. A message starting with [CORVANE_ACTION_CONFIRM], "
        "[CORVANE_ACTION_MANUAL_DONE] "
        "or [CORVANE_ACTION_STDIN_SENT] reports the user's answer to an action card: continue with read-only "
        "verification. Never widen the scope of a confirmed command.";
    // The language instruction comes last so that it follows every other rule in the prompt.
    prompt += language == Language::Chinese ? " Answer in Simplified Chinese." : " Answer in English.";
    return prompt;
}

} // namespace

ProviderEngine::ProviderEngine(ProviderSettings settings) : m_client(std::move(settings))
{
}

std::string ProviderEngine::displayName() const
{
    return "Brivane Ops (" + m_client.settings().model + ")";
}

const nlohmann::json &ProviderEngine::toolDefinitions()
{
    // Parsed once, on first use, and shared by every run afterwards.
    static const nlohmann::json tools = nlohmann::json::parse(R"json([
      {"type": "function", "function": {
        "name": "executeCommand",
        "description": "Run one shell command on the server behind the user's terminal and return its output. Read-only commands run at once; anything else waits for the user's approval.",
        "parameters": {"type": "object", "properties": {
          "command": {"type": "string", "description": "The shell command line"},
          "reason": {"type": "string", "description": "Why this command is needed"}},
          "required": ["command"]}}},
      {"type": "function", "function": {
        "name": "readTerminal",
        "description": "Read the recent output of the user's SSH terminal session.",
        "parameters": {"type": "object", "properties": {
          "lines": {"type": "integer", "description": "How many of the last lines (default 200)"}}}}},
      {"type": "function", "function": {
        "name": "serverPreflight",
        "description": "Survey the host read-only: os, kernel, packageManager, initSystem, containerRuntime, disks, memory, listeningPorts.",
        "parameters": {"type": "object", "properties": {}}}}
    ])json");
    return tools;
}

void ProviderEngine::run(AgentRun &run, const RunInput &input)
{
    nlohmann::json messages = nlohmann::json::array();
    messages.push_back({{"role", "system"}, {"content", systemPrompt(run.language())}});
    // Turns with empty content are skipped, so an empty history adds nothing.
    for (const ChatTurn &turn : input.history)
        if (!turn.content.empty())
            messages.push_back({{"role", turn.role}, {"content", turn.content}});
    messages.push_back({{"role", "user"}, {"content", run.setup().message}});
    // A confirmation is replayed as an assistant tool call followed by its tool result, both under
    // the stored call id. The arguments are a JSON string, not an object, as the other tool calls
    // are.
    if (input.followUp && input.followUp->kind == FollowUpKind::Confirm) {
        if (input.confirmedRun) {
            messages.push_back(
                {{"role", "assistant"},
                 {"content", nullptr},
                 {"tool_calls",
                  {{{"id", input.confirmedRun->toolCallId},
                    {"type", "function"},
                    {"function",
                     {{"name", "executeCommand"},
                      {"arguments", nlohmann::json({{"command", input.followUp->command}}).dump()}}}}}}});
            messages.push_back({{"role", "tool"},
                                {"tool_call_id", input.confirmedRun->toolCallId},
                                {"content", input.confirmedRun->output}});
        } else {
            // With no matching approval, the model still gets a message so that it can tell the
            // user the command was not run.
            messages.push_back({{"role", "system"},
                                {"content",
                                 "The confirmed command matches no open approval of this conversation "
                                 "(never requested, or used already), so it was NOT run. Tell the user."}});
        }
    }

    // Finished round texts are joined with a blank line. With "A" already kept and "B" streaming,
    // the user sees "A\n\nB".
    std::string earlier; // the text of finished rounds
    const int maxRounds = run.setup().maxRounds;
    for (int round = 1; round <= maxRounds; ++round) {
        const auto result = m_client.complete(
            messages, toolDefinitions(),
            [&](const std::string &content) {
                // The streamed text is shown after all earlier rounds, so the display never drops
                // what came before.
                run.setText(earlier.empty() ? content : earlier + "\n\n" + content);
            },
            [&] { return run.cancelled(); });
        // A cancelled run returns without fail() or finish().
        if (run.cancelled())
            return;
        if (const auto *error = std::get_if<ProviderError>(&result)) {
            run.fail(error->code, error->message);
            return;
        }
        const Completion &completion = std::get<Completion>(result);
        if (!completion.content.empty())
            earlier = earlier.empty() ? completion.content : earlier + "\n\n" + completion.content;
        // A reply without tool calls is the final answer. endRound gets false because no round
        // follows.
        if (completion.toolCalls.empty()) {
            run.endRound(round, false);
            run.finish(earlier);
            return;
        }
        // The assistant message with its tool_calls must come before the tool messages that answer
        // it.
        nlohmann::json assistant {{"role", "assistant"}, {"content", completion.content}};
        nlohmann::json calls = nlohmann::json::array();
        for (const ToolCallRequest &call : completion.toolCalls)
            calls.push_back({{"id", call.id},
                             {"type", "function"},
                             {"function", {{"name", call.name}, {"arguments", call.arguments}}}});
        assistant["tool_calls"] = calls;
        messages.push_back(std::move(assistant));
        // Cancellation is checked before each call, so a long batch stops between tools.
        for (const ToolCallRequest &call : completion.toolCalls) {
            if (run.cancelled())
                return;
            // Parsing without exceptions marks bad input as discarded, and empty arguments count
            // as "{}". A non-object such as "[1]" is answered with an error text so that the model
            // can retry.
            nlohmann::json arguments =
                nlohmann::json::parse(call.arguments.empty() ? "{}" : call.arguments, nullptr, false);
            std::string output;
            if (arguments.is_discarded() || !arguments.is_object())
                output = "The arguments were not a JSON object; call the tool again with valid JSON.";
            else
                output = run.callTool(call.name, arguments).output;
            messages.push_back({{"role", "tool"}, {"tool_call_id", call.id}, {"content", output}});
        }
        // The flag says whether another round follows. With maxRounds 3, rounds 1 and 2 pass true
        // and round 3 passes false.
        run.endRound(round, round < maxRounds);
    }
    // Reached when every round asked for tools, or at once if maxRounds is below 1.
    run.finish(
        earlier +
        run.say("\n\n(Stopped after the maximum number of rounds.)", "\n\n（已达到最大轮数，停止。）"));
}

} // namespace brivane::server::agents
