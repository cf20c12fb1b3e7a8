#pragma once

#include <QString>

namespace brivane::client {

class WorkbenchLook;

// A text a view shows: a message key to look up, or, where there is none, the text itself (a tool's own
// name, a step type the client does not know).
struct StepText
{
    QString key;
    QString literal;

    static StepText ofKey(const QString &key) { return {key, {}}; }
    static StepText of(const QString &text) { return {{}, text}; }
    QString resolve(const WorkbenchLook &look) const;

    bool operator==(const StepText &) const = default;
};

// The colour roles of badges, dots and card schemes.
enum class StepTone { Red, Accent, Yellow, Green, Dim };

} // namespace brivane::client
