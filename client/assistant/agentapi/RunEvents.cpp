/*
 * Translates a run's event stream into RunStep records and the running reply text. handle
 * dispatches on each event's "event" kind, stamps the event's runId on the steps produced, and
 * returns them together with the new full reply text when it changed. Step numbers come from one
 * counter. m_stepOfCall maps a tool call id to the step that id first opened, so later result or
 * approval events update that step instead of adding a new one. finish runs once after the body
 * ends; replayRunEvents drives the same translator in replay mode and merges the updates into one
 * list.
 */
#include "agentapi/RunEvents.h"

#include "agentapi/AgentErrors.h"
#include "agentapi/AgentWire.h"
#include "agentapi/ToolOutput.h"
#include "i18n/LanguageStore.h"

#include <QJsonDocument>

namespace brivane::client {

namespace {

const QString TOOL_CALL = QStringLiteral("tool_call");
const QString EXECUTE_COMMAND = QStringLiteral("executeCommand");
const QString IN_PROGRESS = QStringLiteral("in_progress");
const QString SUCCESS = QStringLiteral("success");
const QString FAILURE = QStringLiteral("failure");

RunStep newStep(const QString &type, int index)
{
    RunStep step;
    step.stepType = type;
    step.stepIndex = index;
    return step;
}

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The done event's content may itself be JSON. Its "assistantContent" string is used first, then
// its "content" string; any other text, or JSON without those string fields, is returned whole.
QString finalAnswer(const QString &content)
{
    const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8());
    if (!document.isObject())
        return content;
    const QJsonObject object = document.object();
    for (const QString &name : {QStringLiteral("assistantContent"), QStringLiteral("content")})
        if (object.value(name).isString())
            return object.value(name).toString();
    return content;
}

} // namespace

std::optional<int> RunEventTranslator::knownStep(const QJsonObject &event) const
{
    // An event without an id, or with an id that no earlier event registered, opens a new step.
    const auto id = stringField(event, QStringLiteral("toolCallId"));
    if (!id || !m_stepOfCall.contains(*id))
        return std::nullopt;
    return m_stepOfCall.value(*id);
}

RunEventTranslator::Output RunEventTranslator::handle(const QJsonObject &event)
{
    Output output = translate(event);
    // An empty runId is ignored, so the steps' runId stays unset rather than becoming blank text.
    if (const auto runId = stringField(event, QStringLiteral("runId")); runId && !runId->isEmpty())
        for (RunStep &step : output.steps)
            step.runId = runId;
    return output;
}

RunEventTranslator::Output RunEventTranslator::translate(const QJsonObject &event)
{
    const QString kind = event.value(QStringLiteral("event")).toString();
    if (kind == QStringLiteral("text")) {
        // Replay ignores streamed text; the stored answer reaches the steps through the done
        // event's result step.
        if (m_mode == Mode::Replay)
            return {};
        // When "fullText" is a string it is the whole reply so far; otherwise "content" is taken
        // as the whole text. Either way the reply is replaced, never appended.
        return replaceText(stringField(event, QStringLiteral("fullText"))
                               .value_or(event.value(QStringLiteral("content")).toString()));
    }
    if (kind == TOOL_CALL)
        return toolCall(event);
    if (kind == QStringLiteral("tool_result"))
        return toolResult(event);
    if (kind == QStringLiteral("user_action_required"))
        return actionRequired(event);
    if (kind == QStringLiteral("round_end"))
        return roundEnd(event);
    if (kind == QStringLiteral("done"))
        return done(event);
    if (kind == QStringLiteral("error"))
        return error(event);
    return {}; // heartbeats and kinds this client does not know
}

RunEventTranslator::Output RunEventTranslator::replaceText(const QString &text, std::optional<RunStep> step)
{
    Output output;
    // Only live mode changes the reply. In replay the step still passes through, but the text
    // stays absent.
    if (m_mode == Mode::Live) {
        m_replyText = text;
        output.text = text;
    }
    if (step)
        output.steps.append(*step);
    return output;
}

RunEventTranslator::Output RunEventTranslator::toolCall(const QJsonObject &event)
{
    // The counter advances first, so the first step is 1 and stepCount() equals the highest index
    // handed out.
    RunStep step = newStep(TOOL_CALL, ++m_counter);
    const auto id = stringField(event, QStringLiteral("toolCallId"));
    // A repeated id is overwritten and then points at this newer step.
    if (id)
        m_stepOfCall.insert(*id, m_counter);
    step.toolCallId = id;
    const auto tool = stringField(event, QStringLiteral("toolName"));
    // A missing or empty tool name shows as "unknown". Without tool input, the content falls back
    // to the translated calling-tool line that names the tool.
    step.toolName = tool && !tool->isEmpty() ? *tool : QStringLiteral("unknown");
    const auto input = stringField(event, QStringLiteral("toolInput"));
    step.content = input && !input->isEmpty()
        ? *input
        : t(QStringLiteral("callingTool"),
            {{QStringLiteral("tool"), tool && !tool->isEmpty() ? *tool : t(QStringLiteral("unknownTool"))}});
    step.status = IN_PROGRESS;
    return {{step}, std::nullopt};
}

RunEventTranslator::Output RunEventTranslator::toolResult(const QJsonObject &event)
{
    const ToolOutput output = parseToolOutput(event.value(QStringLiteral("content")).toString());
    QString status;
    // A pending approval wins over an error status: such a result is still in progress, not a
    // failure.
    if (output.requiresApproval.value_or(false))
        status = IN_PROGRESS;
    else if (event.value(QStringLiteral("status")).toString() == QStringLiteral("error"))
        status = FAILURE;
    else
        status = SUCCESS;

    const std::optional<int> known = knownStep(event);
    // Example: a tool_call with id "a" opened step 3, and its tool_result reuses index 3, so
    // merging updates that step. A result with an unseen id gets the next number and is registered
    // for later events.
    RunStep step = newStep(TOOL_CALL, known ? *known : ++m_counter);
    step.toolCallId = stringField(event, QStringLiteral("toolCallId"));
    if (!known && step.toolCallId)
        m_stepOfCall.insert(*step.toolCallId, step.stepIndex); // later events of this call update this step
    step.toolName = nonEmpty(event.value(QStringLiteral("toolName")).toString());
    // Only a new step guesses a tool name: an output that carries a command or asks for approval
    // is taken as executeCommand. An update to a known step leaves toolName unset, so the merge
    // keeps the original name.
    if (!known && !step.toolName) {
        const bool carriesCommand =
            output.userActionRequired && !output.userActionRequired->command.isEmpty();
        if (carriesCommand || output.requiresApproval.value_or(false))
            step.toolName = EXECUTE_COMMAND;
    }
    step.toolResult = output.text;
    step.status = status;
    // On failure the same output text serves as both the result and the error.
    if (status == FAILURE)
        step.error = output.text;
    step.requiresApproval = output.requiresApproval;
    step.riskType = output.riskType;
    step.reason = output.reason;
    step.userActionRequired = output.userActionRequired;
    return {{step}, std::nullopt};
}

RunEventTranslator::Output RunEventTranslator::actionRequired(const QJsonObject &event)
{
    const std::optional<ActionRequest> request =
        actionRequestFromJson(event.value(QStringLiteral("userActionRequired")));
    // An event without a valid request (an object with a string mode) produces nothing.
    if (!request)
        return {};
    const std::optional<int> known = knownStep(event);
    RunStep step = newStep(TOOL_CALL, known ? *known : ++m_counter);
    if (const auto id = stringField(event, QStringLiteral("toolCallId"))) {
        step.toolCallId = id;
        if (!known)
            m_stepOfCall.insert(*id, step.stepIndex);
    }
    step.toolName = nonEmpty(event.value(QStringLiteral("toolName")).toString()).value_or(EXECUTE_COMMAND);
    step.status = IN_PROGRESS;
    step.requiresApproval = true;
    step.riskType = nonEmpty(request->riskType);
    step.reason = nonEmpty(request->reason);
    step.userActionRequired = request;
    // A live update to a known step keeps that step's content. A new step, or any step in replay,
    // shows the command, else the reason, else the title.
    if (!known || m_mode == Mode::Replay) {
        step.content = !request->command.isEmpty() ? request->command
            : !request->reason.isEmpty()           ? request->reason
                                                   : request->title;
    }
    return {{step}, std::nullopt};
}

RunEventTranslator::Output RunEventTranslator::roundEnd(const QJsonObject &event)
{
    const QJsonValue info = event.value(QStringLiteral("stepInfo"));
    if (!info.isObject())
        return {};
    const QJsonObject stepInfo = info.toObject();
    // Each round end is its own thinking step and is never tied to a tool call; it stays in
    // progress while the service says it will continue.
    RunStep step = newStep(QStringLiteral("thinking"), ++m_counter);
    step.content = t(QStringLiteral("stepProgress"),
                     {{QStringLiteral("current"), stepInfo.value(QStringLiteral("currentStep")).toInt()},
                      {QStringLiteral("max"), stepInfo.value(QStringLiteral("maxSteps")).toInt()},
                      {QStringLiteral("count"), stepInfo.value(QStringLiteral("totalToolCalls")).toInt()}});
    step.status = stepInfo.value(QStringLiteral("shouldContinue")).toBool() ? IN_PROGRESS : SUCCESS;
    return {{step}, std::nullopt};
}

RunEventTranslator::Output RunEventTranslator::done(const QJsonObject &event)
{
    // Set before the empty check: a done event with no answer still marks the run as finished, so
    // finish adds no interruption notice.
    m_doneSeen = true;
    const QString answer = finalAnswer(event.value(QStringLiteral("content")).toString());
    if (answer.isEmpty())
        return {};
    RunStep step = newStep(QStringLiteral("result"), ++m_counter);
    step.content = answer;
    step.status = SUCCESS;
    return replaceText(answer, step);
}

RunEventTranslator::Output RunEventTranslator::error(const QJsonObject &event)
{
    const QString content = event.value(QStringLiteral("content")).toString();
    // An empty error text is replaced by the translated unknown-error text before classification.
    // The result becomes the step's error and, in live mode, the whole reply.
    const QString text = classifyAgentError(content.isEmpty() ? t(QStringLiteral("unknownError")) : content,
                                            event.value(QStringLiteral("errorCode")).toString(),
                                            event.value(QStringLiteral("action")).toString());
    RunStep step = newStep(QStringLiteral("result"), ++m_counter);
    step.error = text;
    step.status = FAILURE;
    return replaceText(text, step);
}

RunEventTranslator::Output RunEventTranslator::finish(const QString &preferredLanguage)
{
    // A notice is added only when a live run emitted at least one step but saw no done and has no
    // reply text. An error event also sets the reply text, so a failed run gets no extra notice.
    if (m_mode == Mode::Replay || m_doneSeen || !m_replyText.isEmpty() || m_counter == 0)
        return {};
    const QString notice = interruptionNotice(preferredLanguage);
    RunStep step = newStep(QStringLiteral("result"), ++m_counter);
    step.content = notice;
    step.status = FAILURE;
    return replaceText(notice, step);
}

QString RunEventTranslator::interruptionNotice(const QString &preferredLanguage)
{
    // Only the exact value "en-US" gets English; any other language, including an empty one, gets
    // the other fixed text.
    if (preferredLanguage == QStringLiteral("en-US"))
        return QStringLiteral(
            "The AI stream was interrupted before a final answer was returned. The last tool "
            "output above may still be valid; reconnect the SSH terminal or send a follow-up "
            "message to continue diagnosis.");
    return QStringLiteral("AI 流式连接在返回最终回复前中断。上方执行步骤结果可能仍然有效；请确认 SSH "
                          "终端连接状态，或继续发送消息让我接着诊断。");
}

QList<RunStep> replayRunEvents(const QList<QJsonObject> &events)
{
    // A fresh translator for each stored run, so numbering and call ids start clean.
    RunEventTranslator translator(RunEventTranslator::Mode::Replay);
    QList<RunStep> steps;
    for (const QJsonObject &event : events)
        mergeSteps(steps, translator.handle(event).steps);
    return steps;
}

} // namespace brivane::client
