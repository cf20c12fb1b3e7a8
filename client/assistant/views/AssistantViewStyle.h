#pragma once

#include <QString>

namespace brivane::client {

class WorkbenchLook;

// One style sheet for everything drawn inside the conversation view: set once on the view (and again on a
// theme change) rather than on each row's widgets, so that building a row never parses or re-polishes a
// sheet of its own. Tones are chosen by the "tone" property ("red", "accent", "yellow", "green", "dim").
QString assistantViewStyleSheet(const WorkbenchLook &look);

inline constexpr char kToneProperty[] = "tone";

} // namespace brivane::client
