/*
 * Turns a run step into what its card shows: badge text and tone, kind label, tool title, approval
 * label, detail text and summary. Each function reads only the step's fields, so a view can call
 * them again on every update; most texts are message keys wrapped in StepText for lookup later.
 */
#include "views/StepPresentation.h"

#include "views/ActionCardLayout.h"

#include <QRegularExpression>

namespace brivane::client {

namespace {

// A field counts only when present and not empty.
bool has(const std::optional<QString> &field)
{
    return field && !field->isEmpty();
}

QString statusOf(const RunStep &step)
{
    return step.status.value_or(QString());
}

} // namespace

StepBadge stepBadge(const RunStep &step)
{
    // A resolved action request decides the badge before anything else, so an answered step never
    // shows approval or status; resolutions other than canceled and confirmed read "done".
    if (step.userActionRequired && !step.userActionRequired->resolution.isEmpty()) {
        const QString &resolution = step.userActionRequired->resolution;
        if (resolution == QLatin1String("canceled"))
            return {QStringLiteral("canceled"), StepTone::Red};
        if (resolution == QLatin1String("confirmed"))
            return {QStringLiteral("confirmed"), StepTone::Accent};
        return {QStringLiteral("done"), StepTone::Accent};
    }
    // Approval comes before status: a step that requires approval and has failed still shows
    // "approval".
    if (step.requiresApproval.value_or(false))
        return {QStringLiteral("approval"), StepTone::Yellow};
    const QString status = statusOf(step);
    if (status == QLatin1String("failure"))
        return {QStringLiteral("fail"), StepTone::Red};
    if (status == QLatin1String("in_progress"))
        return {QStringLiteral("running"), StepTone::Accent};
    // A successful result step is "done" in green; other successful steps are "checked" and dim. A
    // missing or unknown status falls to "queued".
    if (status == QLatin1String("success"))
        return step.stepType == QLatin1String("result")
            ? StepBadge {QStringLiteral("done"), StepTone::Green}
            : StepBadge {QStringLiteral("checked"), StepTone::Dim};
    return {QStringLiteral("queued"), StepTone::Dim};
}

StepText stepKindLabel(const RunStep &step)
{
    if (step.stepType == QLatin1String("thinking"))
        return StepText::ofKey(QStringLiteral("thinking"));
    if (step.stepType == QLatin1String("tool_call"))
        return StepText::ofKey(QStringLiteral("toolExecution"));
    if (step.stepType == QLatin1String("result"))
        return StepText::ofKey(QStringLiteral("result"));
    return StepText::of(step.stepType);
}

std::optional<StepText> stepToolTitle(const RunStep &step)
{
    if (!step.toolName)
        return std::nullopt;
    const QString &tool = *step.toolName;
    // An unanswered request is titled by whether the action is manual; an answered one by its
    // resolution's key, falling through to the table when that key is empty.
    if (tool == QLatin1String("executeCommand") && step.userActionRequired) {
        const ActionRequest &request = *step.userActionRequired;
        if (request.resolution.isEmpty())
            return StepText::ofKey(ActionFlags::of(request).manual
                                       ? QStringLiteral("manualActionRequired")
                                       : QStringLiteral("commandWaitingApproval"));
        const QString key = resolutionTitleKey(request.resolution);
        if (!key.isEmpty())
            return StepText::ofKey(key);
    }
    static const QList<std::pair<QLatin1String, QLatin1String>> titles = {
        {QLatin1String("repoDocsFetch"), QLatin1String("toolReadDocs")},
        {QLatin1String("webSearch"), QLatin1String("toolWebSearch")},
        {QLatin1String("serverPreflight"), QLatin1String("toolServerPreflight")},
        {QLatin1String("executeCommand"), QLatin1String("toolExecuteCommand")},
        {QLatin1String("deploymentPlan"), QLatin1String("toolDeploymentPlan")},
    };
    for (const auto &[name, key] : titles) {
        if (tool == name)
            return StepText::ofKey(key);
    }
    // An unlisted tool shows its own name; an empty name gets the unknown-tool key.
    return tool.isEmpty() ? StepText::ofKey(QStringLiteral("unknownTool")) : StepText::of(tool);
}

bool isBlockedRiskClass(const QString &riskType)
{
    static const QStringList blocked = {
        QStringLiteral("DELETE_ROOT"), QStringLiteral("FORMAT_DISK"),     QStringLiteral("WRITE_DISK"),
        QStringLiteral("POWER_OFF"),   QStringLiteral("FIREWALL_CHANGE"), QStringLiteral("PRIVILEGE_CHANGE"),
    };
    // Exact, case-sensitive match.
    return blocked.contains(riskType);
}

QString stepApprovalKey(const RunStep &step)
{
    // Only an unanswered request on a step that requires approval gets a label.
    if (!step.requiresApproval.value_or(false) || !step.userActionRequired ||
        !step.userActionRequired->resolution.isEmpty())
        return {};
    // The step's own risk type wins when set; otherwise the request's is used.
    const QString risk = has(step.riskType) ? *step.riskType : step.userActionRequired->riskType;
    return isBlockedRiskClass(risk) ? QStringLiteral("blockedByPolicy") : QStringLiteral("approvalRequired");
}

QString stepDetailText(const RunStep &step)
{
    if (has(step.toolResult))
        return *step.toolResult;
    if (has(step.content))
        return *step.content;
    if (has(step.error))
        return *step.error;
    return {};
}

QString cutText(const QString &text, qsizetype limit)
{
    // "abcdef" with limit 3 gives "abc...", so a cut text is the limit plus three characters long.
    return text.size() > limit ? text.left(limit) + QStringLiteral("...") : text;
}

std::optional<QString> databaseCheckSummary(const QString &detail)
{
    QString text = detail;
    // CRLF first, then lone CR, so each line break becomes a single newline.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text = text.trimmed();
    if (!text.contains(QLatin1String("current_user")) || !text.contains(QLatin1String("current_database")) ||
        !text.contains(QLatin1String("(1 row)")))
        return std::nullopt;
    // Matches "name | name" lines; a separator of dashes joined by "+" never matches.
    static const QRegularExpression pair(
        QStringLiteral("^\\s*([A-Za-z0-9_.$-]+)\\s*\\|\\s*([A-Za-z0-9_.$-]+)\\s*$"));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = pair.match(line);
        if (!match.hasMatch())
            continue;
        const QString user = match.captured(1);
        const QString database = match.captured(2);
        // The header line matches too and is skipped; the first other match gives the names, so "
        // app | shop" yields user app and database shop.
        if (user == QLatin1String("current_user") || database == QLatin1String("current_database"))
            continue;
        return QStringLiteral("处理成功：PostgreSQL 连接验证通过。当前数据库用户为 ") + user +
            QStringLiteral("，当前数据库为 ") + database +
            QStringLiteral("。这表示数据库凭据可用，命令执行成功。");
    }
    // The markers are there but no row could be read: a summary without names.
    return QStringLiteral("处理成功：PostgreSQL 连接验证通过，数据库查询返回了 1 行结果。");
}

std::optional<QString> stepSummary(const RunStep &step)
{
    // Failed, running or status-less steps get no summary.
    if (step.status.value_or(QString()) != QLatin1String("success"))
        return std::nullopt;
    return databaseCheckSummary(stepDetailText(step));
}

} // namespace brivane::client
