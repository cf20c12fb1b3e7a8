#pragma once

#include "model/AssistantTypes.h"
#include "views/StepText.h"

#include <QList>

namespace brivane::client {

// What the card reads off a request before drawing it.
struct ActionFlags
{
    bool manual = false; // manual-only, or a command to run by hand
    bool privileged = false; // a privilege change
    bool handsOn = false; // manual or privileged: never released with Continue
    bool terminalInput = false; // the terminal waits for a key
    bool answered = false;

    static ActionFlags of(const ActionRequest &request);
};

struct ActionButton
{
    enum class Style { Primary, Normal, Quiet };

    QString kind; // what the action handler receives
    QString labelKey;
    Style style = Style::Normal;

    bool operator==(const ActionButton &) const = default;
};

StepTone actionCardTone(const ActionRequest &request);
StepText actionCardTitle(const ActionRequest &request);
// The approval label, then the risk and the reason, joined by " · " with empty parts left out.
QString actionCardDetail(const QString &approvalLabel, const ActionRequest &request);
// The buttons the request shows, in order; an answered card keeps only "copy".
QList<ActionButton> actionCardButtons(const ActionRequest &request);
// The title key of an answer, empty for a resolution the client does not know.
QString resolutionTitleKey(const QString &resolution);

} // namespace brivane::client
