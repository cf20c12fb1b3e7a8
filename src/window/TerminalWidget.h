#pragma once

class QObject;
class QWidget;

namespace brivane::host {

// A widget that emulates a terminal declares itself one. A shell needs keys that are window
// shortcuts elsewhere (Ctrl+C, Ctrl+V, Ctrl+W ...), so while such a widget has the focus the Edit
// menu does not act and takes none of its keys.
void declareTerminal(QWidget &widget);
bool isTerminal(const QObject *object);

} // namespace brivane::host
