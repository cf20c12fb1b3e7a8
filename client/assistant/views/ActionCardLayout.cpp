/*
 * Works out what an action card shows without touching any widget: flags read off the request, a
 * tone, a title, a detail line and the ordered list of buttons. Every decision starts from
 * ActionFlags::of, so the meaning of manual, privileged, handsOn and answered lives in one place.
 * ActionCard calls these functions while it builds itself.
 */
#include "views/ActionCardLayout.h"

namespace brivane::client {

ActionFlags ActionFlags::of(const ActionRequest &request)
{
    ActionFlags flags;
    // Either manualOnly or a manual_command mode alone is enough to make a request manual.
    flags.manual = request.manualOnly || request.mode == QLatin1String("manual_command");
    flags.privileged = request.riskType == QLatin1String("PRIVILEGE_CHANGE");
    flags.handsOn = flags.manual || flags.privileged;
    flags.terminalInput = request.mode == QLatin1String("terminal_input");
    // Any non-empty resolution counts as answered, including one resolutionTitleKey does not know.
    flags.answered = !request.resolution.isEmpty();
    return flags;
}

QString resolutionTitleKey(const QString &resolution)
{
    if (resolution == QLatin1String("confirmed"))
        return QStringLiteral("actionConfirmed");
    if (resolution == QLatin1String("canceled"))
        return QStringLiteral("actionCanceled");
    if (resolution == QLatin1String("manual_executed"))
        return QStringLiteral("manualActionExecuted");
    if (resolution == QLatin1String("manual_done"))
        return QStringLiteral("manualActionCompleted");
    if (resolution == QLatin1String("stdin_sent"))
        return QStringLiteral("terminalInputSent");
    return {};
}

StepTone actionCardTone(const ActionRequest &request)
{
    const ActionFlags flags = ActionFlags::of(request);
    // An answered card is red only when canceled and accent for any other resolution. A pending
    // card is red when manual and yellow otherwise, so a privileged but not manual request stays
    // yellow.
    if (flags.answered)
        return request.resolution == QLatin1String("canceled") ? StepTone::Red : StepTone::Accent;
    return flags.manual ? StepTone::Red : StepTone::Yellow;
}

StepText actionCardTitle(const ActionRequest &request)
{
    const ActionFlags flags = ActionFlags::of(request);
    if (flags.answered) {
        const QString key = resolutionTitleKey(request.resolution);
        // An unknown resolution is shown as its raw text instead of a translated key.
        return key.isEmpty() ? StepText::of(request.resolution) : StepText::ofKey(key);
    }
    // A pending request prefers its own title. Without one, the key depends on handsOn.
    if (!request.title.isEmpty())
        return StepText::of(request.title);
    return StepText::ofKey(flags.handsOn ? QStringLiteral("manualActionRequired")
                                         : QStringLiteral("approvalRequired"));
}

QString actionCardDetail(const QString &approvalLabel, const ActionRequest &request)
{
    QStringList risk;
    if (!request.riskType.isEmpty())
        risk.append(request.riskType);
    if (!request.reason.isEmpty())
        risk.append(request.reason);
    QStringList parts;
    if (!approvalLabel.isEmpty())
        parts.append(approvalLabel);
    // Example: label "Needs approval", risk "PRIVILEGE_CHANGE" and an empty reason give "Needs
    // approval · PRIVILEGE_CHANGE". With all three empty the result is empty, and the card then
    // leaves the detail line out.
    if (!risk.isEmpty())
        parts.append(risk.join(QStringLiteral(" · ")));
    return parts.join(QStringLiteral(" · "));
}

QList<ActionButton> actionCardButtons(const ActionRequest &request)
{
    using Style = ActionButton::Style;
    const ActionFlags flags = ActionFlags::of(request);
    const bool pending = !flags.answered;
    const bool hasCommand = !request.command.isEmpty();
    QList<ActionButton> buttons;
    // Continue appears only on a pending request that allows it and is neither manual nor
    // privileged.
    if (request.canContinue && !flags.handsOn && pending)
        buttons.append({QStringLiteral("continue"), QStringLiteral("continueExecution"), Style::Primary});
    if (flags.terminalInput && pending) {
        buttons.append({QStringLiteral("stdin_enter"), QStringLiteral("sendEnter"), Style::Primary});
        buttons.append({QStringLiteral("stdin_yes"), QStringLiteral("sendYes"), Style::Normal});
        buttons.append({QStringLiteral("stdin_no"), QStringLiteral("sendNo"), Style::Normal});
    }
    // Copy is the only button kept after an answer, and only when there is a command. Example: a
    // pending manual request with a command gets copy, manual_execute, manual_done and cancel, in
    // that order.
    if (hasCommand)
        buttons.append({QStringLiteral("copy"), QStringLiteral("copyCommand"), Style::Normal});
    if (flags.handsOn && hasCommand && pending)
        buttons.append(
            {QStringLiteral("manual_execute"), QStringLiteral("executeInTerminal"), Style::Primary});
    if (flags.handsOn && pending)
        buttons.append({QStringLiteral("manual_done"), QStringLiteral("manualDoneContinue"), Style::Normal});
    // Cancel comes last on every pending card.
    if (pending)
        buttons.append({QStringLiteral("cancel"), QStringLiteral("cancel"), Style::Quiet});
    return buttons;
}

} // namespace brivane::client
