/*
 * Marks a widget as a terminal with a boolean dynamic property and reads it back; a null or
 * unmarked object is not a terminal.
 */
#include "window/TerminalWidget.h"

#include <QWidget>

namespace brivane::host {
namespace {

constexpr auto kTerminalProperty = "brivaneTerminal";

} // namespace

void declareTerminal(QWidget &widget)
{
    widget.setProperty(kTerminalProperty, true);
}

bool isTerminal(const QObject *object)
{
    return object && object->property(kTerminalProperty).toBool();
}

} // namespace brivane::host
