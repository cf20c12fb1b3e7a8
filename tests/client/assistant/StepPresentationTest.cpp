// What the step, card and message views decide before drawing: badges, titles, labels, buttons, the
// database check summary, times and sizes.
#include "views/StepPresentation.h"

#include "views/ActionCardLayout.h"
#include "views/MessageFormat.h"

#include <QDateTime>

#include <gtest/gtest.h>

// GoogleTest calls this to print QString values in failure messages, as quoted UTF-8 rather than
// raw bytes.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace brivane::client;

namespace {

// Every request carries the same command; mode and resolution stay empty unless given.
ActionRequest request(const QString &mode = {}, const QString &resolution = {})
{
    ActionRequest r;
    r.mode = mode;
    r.command = QStringLiteral("rm -f /var/log/big.log");
    r.resolution = resolution;
    return r;
}

// All steps share index 3; an empty status leaves the step's own default, which the "queued" case
// relies on.
RunStep step(const QString &type, const QString &status = {})
{
    RunStep s;
    s.stepType = type;
    s.stepIndex = 3;
    if (!status.isEmpty())
        s.status = status;
    return s;
}

TEST(StepBadge, FirstMatchingRowWins)
{
    // Each approval variant has status failure, which shows that an action's state outranks a
    // failed status.
    RunStep approval = step(QStringLiteral("tool_call"), QStringLiteral("failure"));
    approval.requiresApproval = true;
    RunStep answered = approval;
    answered.userActionRequired = request({}, QStringLiteral("manual_done"));
    RunStep canceled = approval;
    canceled.userActionRequired = request({}, QStringLiteral("canceled"));
    RunStep confirmed = approval;
    confirmed.userActionRequired = request({}, QStringLiteral("confirmed"));
    RunStep pending = approval;
    pending.userActionRequired = request();

    // Listed in priority order: a resolution first, then a pending approval, then the status, with
    // a successful tool_call muted as checked and no status as queued.
    const struct
    {
        RunStep step;
        StepBadge badge;
    } cases[] = {
        {canceled, {"canceled", StepTone::Red}},
        {confirmed, {"confirmed", StepTone::Accent}},
        {answered, {"done", StepTone::Accent}},
        {pending, {"approval", StepTone::Yellow}},
        {step("tool_call", "failure"), {"fail", StepTone::Red}},
        {step("thinking", "in_progress"), {"running", StepTone::Accent}},
        {step("result", "success"), {"done", StepTone::Green}},
        {step("tool_call", "success"), {"checked", StepTone::Dim}},
        {step("tool_call"), {"queued", StepTone::Dim}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stepBadge(c.step), c.badge) << c.badge.text.toStdString();
}

TEST(StepTitles, KindLabelAndToolTitle)
{
    // Known step types get translated labels; any other type is shown as its raw text.
    EXPECT_EQ(stepKindLabel(step("thinking")), StepText::ofKey("thinking"));
    EXPECT_EQ(stepKindLabel(step("tool_call")), StepText::ofKey("toolExecution"));
    EXPECT_EQ(stepKindLabel(step("result")), StepText::ofKey("result"));
    EXPECT_EQ(stepKindLabel(step("observation")), StepText::of("observation"));

    EXPECT_EQ(stepToolTitle(step("thinking")), std::nullopt) << "no tool, no box";
    // Known tools map to keys, an unknown name is shown raw and an empty name gets a generic key;
    // for executeCommand an action request replaces the tool title with its state, while webSearch
    // keeps its own title.
    const struct
    {
        QString tool;
        std::optional<ActionRequest> action;
        StepText title;
    } cases[] = {
        {"repoDocsFetch", {}, StepText::ofKey("toolReadDocs")},
        {"webSearch", {}, StepText::ofKey("toolWebSearch")},
        {"serverPreflight", {}, StepText::ofKey("toolServerPreflight")},
        {"executeCommand", {}, StepText::ofKey("toolExecuteCommand")},
        {"deploymentPlan", {}, StepText::ofKey("toolDeploymentPlan")},
        {"diskUsage", {}, StepText::of("diskUsage")},
        {"", {}, StepText::ofKey("unknownTool")},
        {"executeCommand", request(), StepText::ofKey("commandWaitingApproval")},
        {"executeCommand", request("manual_command"), StepText::ofKey("manualActionRequired")},
        {"executeCommand", request({}, "confirmed"), StepText::ofKey("actionConfirmed")},
        {"executeCommand", request({}, "manual_executed"), StepText::ofKey("manualActionExecuted")},
        {"executeCommand", request("manual_command", "manual_done"),
         StepText::ofKey("manualActionCompleted")},
        {"executeCommand", request({}, "stdin_sent"), StepText::ofKey("terminalInputSent")},
        {"executeCommand", request({}, "canceled"), StepText::ofKey("actionCanceled")},
        {"webSearch", request(), StepText::ofKey("toolWebSearch")},
    };
    // Where both are set, the resolution outranks the mode, as the manual_command plus manual_done
    // case shows.
    for (const auto &c : cases) {
        RunStep s = step("tool_call");
        s.toolName = c.tool;
        s.userActionRequired = c.action;
        EXPECT_EQ(stepToolTitle(s), c.title) << c.tool.toStdString() << " " << c.title.key.toStdString();
    }
}

TEST(StepApproval, LabelWhilePendingAndBlockedForPolicyRiskClasses)
{
    RunStep s = step("tool_call");
    s.requiresApproval = true;
    s.userActionRequired = request();
    s.riskType = QStringLiteral("FORMAT_DISK");
    // FORMAT_DISK is one of the blocked risk classes, so the pending approval is labelled as
    // blocked.
    EXPECT_EQ(stepApprovalKey(s), QStringLiteral("blockedByPolicy"));
    s.riskType = QStringLiteral("SERVICE_RESTART");
    EXPECT_EQ(stepApprovalKey(s), QStringLiteral("approvalRequired"));
    // With the step's risk cleared, the request's own risk is read instead.
    s.riskType.reset();
    s.userActionRequired->riskType = QStringLiteral("DELETE_ROOT");
    EXPECT_EQ(stepApprovalKey(s), QStringLiteral("blockedByPolicy"))
        << "the request's risk when the step has none";

    s.userActionRequired->resolution = QStringLiteral("confirmed");
    EXPECT_EQ(stepApprovalKey(s), QString()) << "answered";
    s.userActionRequired->resolution.clear();
    s.requiresApproval = false;
    EXPECT_EQ(stepApprovalKey(s), QString()) << "no approval needed";

    // The six blocked classes; the match is exact and case-sensitive, so the lowercase name is not
    // blocked.
    for (const char *risk :
         {"DELETE_ROOT", "FORMAT_DISK", "WRITE_DISK", "POWER_OFF", "FIREWALL_CHANGE", "PRIVILEGE_CHANGE"})
        EXPECT_TRUE(isBlockedRiskClass(QString::fromLatin1(risk))) << risk;
    EXPECT_FALSE(isBlockedRiskClass(QStringLiteral("delete_root")));
}

TEST(StepDetail, ToolResultThenContentThenErrorCutToTheLimit)
{
    // Error alone, then content added, then toolResult added: each later field outranks the one
    // before.
    RunStep s = step("tool_call");
    s.error = QStringLiteral("boom");
    EXPECT_EQ(stepDetailText(s), QStringLiteral("boom"));
    s.content = QStringLiteral("planning");
    EXPECT_EQ(stepDetailText(s), QStringLiteral("planning"));
    s.toolResult = QString(2500, QLatin1Char('x'));
    const QString cut = cutText(stepDetailText(s), kToolDetailLimit);
    // 2500 characters are cut to the 2000 limit plus "...", giving 2003.
    EXPECT_EQ(cut.size(), 2003);
    EXPECT_TRUE(cut.endsWith(QLatin1String("x...")));
    EXPECT_EQ(cutText(QString(2000, QLatin1Char('y')), kToolDetailLimit).size(), 2000)
        << "at the limit: whole";
}

TEST(DatabaseCheckSummary, NamesUserAndDatabaseFromTheDataLine)
{
    // Expected sentence when the one data row names a user and a database.
    const QString named =
        QStringLiteral("处理成功：PostgreSQL 连接验证通过。当前数据库用户为 app_user，当前数据库为 "
                       "orders.v2。这表示数据库凭据可用，命令执行成功。");
    // Fallback sentence when the output has the header and one row but no usable names.
    const QString generic = QStringLiteral("处理成功：PostgreSQL 连接验证通过，数据库查询返回了 1 行结果。");
    // The header row and "(1 row)" are required; CRLF line ends and padding around cells are
    // tolerated, a blank inside a cell value gives the generic sentence, and more rows or other
    // output give nothing.
    const struct
    {
        const char *output;
        std::optional<QString> summary;
    } cases[] = {
        {" current_user | current_database \r\n--------------+------------------\r\n app_user | "
         "orders.v2\r\n(1 row)\r\n",
         named},
        {"current_user | current_database\n-----\n(1 row)\n", generic},
        {"current_user | current_database\nsome user | x\n(1 row)", generic}, // a blank inside a name
        {"current_user | current_database\n app_user | orders.v2\n(2 rows)", std::nullopt},
        {"uptime: 3 days", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(databaseCheckSummary(QString::fromUtf8(c.output)), c.summary) << c.output;

    RunStep s = step("tool_call", "failure");
    s.toolResult = QString::fromUtf8(cases[0].output);
    // A failed step gets no summary even when its output matches.
    EXPECT_EQ(stepSummary(s), std::nullopt) << "only a successful step";
    s.status = QStringLiteral("success");
    EXPECT_EQ(stepSummary(s), named);
}

TEST(ActionCardLayout, ButtonsFollowTheRequest)
{
    using Kinds = QStringList;
    // Reduces the buttons to their kinds so order and content are compared as one list.
    const auto kinds = [](const ActionRequest &r) {
        Kinds list;
        for (const ActionButton &button : actionCardButtons(r))
            list.append(button.kind);
        return list;
    };
    ActionRequest approval = request();
    approval.canContinue = true;
    // An approval that can continue offers continue first.
    EXPECT_EQ(kinds(approval), (Kinds {"continue", "copy", "cancel"}));

    ActionRequest manual = request("manual_command");
    manual.canContinue = true;
    EXPECT_EQ(kinds(manual), (Kinds {"copy", "manual_execute", "manual_done", "cancel"})) << "never Continue";

    ActionRequest privileged = request();
    privileged.canContinue = true;
    privileged.riskType = QStringLiteral("PRIVILEGE_CHANGE");
    // A PRIVILEGE_CHANGE risk turns a plain approval into the manual set, without continue.
    EXPECT_EQ(kinds(privileged), (Kinds {"copy", "manual_execute", "manual_done", "cancel"}));

    ActionRequest input = request("terminal_input");
    input.command.clear();
    // Terminal input offers keystroke buttons and, with no command, no copy.
    EXPECT_EQ(kinds(input), (Kinds {"stdin_enter", "stdin_yes", "stdin_no", "cancel"}));

    ActionRequest manualWithoutCommand = request();
    manualWithoutCommand.manualOnly = true;
    manualWithoutCommand.command.clear();
    // manualOnly without a command keeps only marking done and cancel, as there is nothing to copy
    // or execute.
    EXPECT_EQ(kinds(manualWithoutCommand), (Kinds {"manual_done", "cancel"}));

    // Any resolution removes every action; only copy remains, and only while there is a command.
    for (const char *resolution : {"confirmed", "canceled", "manual_done", "stdin_sent"}) {
        ActionRequest answered = manual;
        answered.resolution = QString::fromLatin1(resolution);
        EXPECT_EQ(kinds(answered), Kinds {"copy"}) << resolution;
        answered.command.clear();
        EXPECT_EQ(kinds(answered), Kinds {}) << resolution;
    }
    EXPECT_EQ(actionCardButtons(approval).first().style, ActionButton::Style::Primary);
    EXPECT_EQ(actionCardButtons(approval).last().style, ActionButton::Style::Quiet);
}

TEST(ActionCardLayout, ToneTitleAndDetailLine)
{
    ActionRequest r = request();
    // A plain approval is yellow and titled approval required.
    EXPECT_EQ(actionCardTone(r), StepTone::Yellow);
    EXPECT_EQ(actionCardTitle(r), StepText::ofKey("approvalRequired"));
    r.riskType = QStringLiteral("PRIVILEGE_CHANGE");
    // PRIVILEGE_CHANGE changes the title to a manual action yet leaves the tone yellow; only
    // manualOnly turns it red.
    EXPECT_EQ(actionCardTitle(r), StepText::ofKey("manualActionRequired")) << "hands-on";
    EXPECT_EQ(actionCardTone(r), StepTone::Yellow) << "privileged but not manual";
    r.manualOnly = true;
    EXPECT_EQ(actionCardTone(r), StepTone::Red);
    r.title = QStringLiteral("Delete the log");
    // An explicit title replaces the keyed one.
    EXPECT_EQ(actionCardTitle(r), StepText::of("Delete the log"));
    r.resolution = QStringLiteral("manual_executed");
    EXPECT_EQ(actionCardTitle(r), StepText::ofKey("manualActionExecuted"))
        << "the answer wins over the title";
    // manual_executed gives the accent tone, while canceled gives red.
    EXPECT_EQ(actionCardTone(r), StepTone::Accent);
    r.resolution = QStringLiteral("canceled");
    EXPECT_EQ(actionCardTone(r), StepTone::Red);

    ActionRequest d;
    // The detail joins whichever of label, risk type and reason are non-empty with " · ", in that
    // order; all empty gives an empty string.
    EXPECT_EQ(actionCardDetail({}, d), QString());
    EXPECT_EQ(actionCardDetail(QStringLiteral("Approval required"), d), QStringLiteral("Approval required"));
    d.reason = QStringLiteral("frees 4 GB");
    EXPECT_EQ(actionCardDetail({}, d), QStringLiteral("frees 4 GB"));
    d.riskType = QStringLiteral("DELETE_FILE");
    EXPECT_EQ(actionCardDetail(QStringLiteral("Approval required"), d),
              QStringLiteral("Approval required · DELETE_FILE · frees 4 GB"));
}

TEST(MessageFormat, TimeFollowsTheLanguageClock)
{
    // Built in local time, so the expected clock values hold in any time zone.
    const qint64 afternoon = QDateTime(QDate(2026, 3, 5), QTime(14, 7)).toMSecsSinceEpoch();
    const qint64 morning = QDateTime(QDate(2026, 11, 25), QTime(9, 30)).toMSecsSinceEpoch();
    // en-US shows month/day, a comma and a 12-hour clock with no leading zero on the hour; zh-CN
    // shows month/day and a 24-hour clock with the hour padded.
    EXPECT_EQ(formatMessageTime(afternoon, QStringLiteral("en-US")), QStringLiteral("03/05, 2:07 PM"));
    EXPECT_EQ(formatMessageTime(morning, QStringLiteral("en-US")), QStringLiteral("11/25, 9:30 AM"));
    EXPECT_EQ(formatMessageTime(afternoon, QStringLiteral("zh-CN")), QStringLiteral("03/05 14:07"));
    EXPECT_EQ(formatMessageTime(morning, QStringLiteral("zh-CN")), QStringLiteral("11/25 09:30"));
}

TEST(MessageFormat, AttachmentSizes)
{
    const struct
    {
        qint64 bytes;
        const char *text;
    } cases[] = {{0, "0 B"},
                 {1023, "1023 B"},
                 {1024, "1.0 KB"},
                 {1536, "1.5 KB"},
                 {1024 * 1024 - 1, "1024.0 KB"},
                 {1024 * 1024, "1.0 MB"},
                 {5 * 1024 * 1024 + 300 * 1024, "5.3 MB"}};
    // Below 1024 bytes shows whole bytes; from 1024 on, one decimal in KB until 1 MiB, so 1048575
    // bytes, 1023.999 KB, rounds to "1024.0 KB"; 5 MiB plus 300 KiB is about 5.29 MB, shown as
    // 5.3.
    for (const auto &c : cases)
        EXPECT_EQ(formatAttachmentSize(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

TEST(MessageFormat, ContentBelowStepsOnlyWhenTheResultDoesNotShowIt)
{
    ChatMessage message;
    message.role = QStringLiteral("assistant");
    RunStep result = step("result", "success");
    // The result ends in a newline while the message below has leading blanks; trimming makes them
    // the same text.
    result.content = QStringLiteral("The disk is full because of /var/log/big.log.\n");
    message.steps = {step("thinking", "success"), result};

    message.content = QStringLiteral("  The disk is full because of /var/log/big.log.");
    EXPECT_FALSE(showsContentBelowSteps(message)) << "same text once";
    message.content = QStringLiteral("A different summary");
    EXPECT_TRUE(showsContentBelowSteps(message));
    message.content = QStringLiteral("  \n");
    EXPECT_FALSE(showsContentBelowSteps(message)) << "blank";

    // With the result's content removed, its error is compared instead.
    message.steps.last().content.reset();
    message.steps.last().error = QStringLiteral("Provider failed");
    message.content = QStringLiteral("Provider failed");
    EXPECT_FALSE(showsContentBelowSteps(message)) << "the result's error counts when it has no content";
    message.steps.removeLast();
    // Without a result step there is nothing to match, so non-blank content is shown.
    EXPECT_TRUE(showsContentBelowSteps(message)) << "no result step";
}

} // namespace
