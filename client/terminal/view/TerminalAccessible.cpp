/*
 * Exposes a TerminalWidget to Qt accessibility as a read-only text object whose content is the
 * widget's visible text, split into rows at line feeds. Offsets into that string are turned into
 * screen cells by counting line feeds, and screen points are turned back into offsets by dividing
 * by the cell size. Selection, cursor moves, scrolling and attributes accept their calls but
 * change nothing. installTerminalAccessibility registers the factory that Qt asks when it builds
 * an interface for an object.
 */
#include "view/TerminalAccessible.h"

#include "model/TerminalScreen.h"
#include "view/TerminalWidget.h"

#include <algorithm>

namespace brivane::client {
namespace {

QAccessibleInterface *terminalFactory(const QString &, QObject *object)
{
    // Any object that is not a TerminalWidget gets null, which leaves it to Qt's other factories.
    if (auto *terminal = qobject_cast<TerminalWidget *>(object))
        return new TerminalAccessible(terminal);
    return nullptr;
}

} // namespace

void installTerminalAccessibility()
{
    // A function-local static is initialised once, even across threads, so the factory is
    // installed a single time however often this runs.
    static const bool installed = [] {
        QAccessible::installFactory(terminalFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

TerminalAccessible::TerminalAccessible(TerminalWidget *widget)
    : QAccessibleWidget(widget, QAccessible::Terminal)
{
}

TerminalWidget *TerminalAccessible::terminal() const
{
    // The cast holds because the constructor takes only a TerminalWidget.
    return static_cast<TerminalWidget *>(widget());
}

void *TerminalAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TerminalAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return terminal()->visibleText();
    return QAccessibleWidget::text(type);
}

void TerminalAccessible::selection(int, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
}

int TerminalAccessible::selectionCount() const
{
    return 0;
}

void TerminalAccessible::addSelection(int, int)
{
}

void TerminalAccessible::removeSelection(int)
{
}

void TerminalAccessible::setSelection(int, int, int)
{
}

int TerminalAccessible::cursorPosition() const
{
    // A negative offset from the widget is reported as the start of the text.
    return std::max(terminal()->visibleCursorOffset(), 0);
}

void TerminalAccessible::setCursorPosition(int)
{
}

QString TerminalAccessible::text(int startOffset, int endOffset) const
{
    const QString all = terminal()->visibleText();
    startOffset = std::clamp(startOffset, 0, int(all.size()));
    // The end is clamped to at least the start, so a reversed range gives an empty string: with 10
    // characters, (8, 3) becomes (8, 8).
    endOffset = std::clamp(endOffset, startOffset, int(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
}

int TerminalAccessible::characterCount() const
{
    return int(terminal()->visibleText().size());
}

QRect TerminalAccessible::characterRect(int offset) const
{
    const QString all = terminal()->visibleText();
    offset = std::clamp(offset, 0, int(all.size()));
    // The row is the number of line feeds before the offset, and the column is the distance past
    // the last line feed before it: in "ab\ncd", offset 4 gives row 1 and column 4 - 2 - 1 = 1,
    // the 'd'.
    const int row = int(all.left(offset).count(QLatin1Char('\n')));
    const int column = offset - int(all.lastIndexOf(QLatin1Char('\n'), offset - 1)) - 1;
    const QRect local = terminal()->cellRect(row, column);
    // cellRect is widget-local, so only its corner is moved to screen coordinates.
    return QRect(terminal()->mapToGlobal(local.topLeft()), local.size());
}

int TerminalAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = terminal()->mapFromGlobal(point);
    const QRect origin = terminal()->cellRect(0, 0);
    const QSizeF cell = terminal()->cellSize();
    // Points above or left of cell (0, 0) clamp to the first row or column. A column past a line's
    // end snaps to that end: with lines "ab" and "cdef", row 1, column 9 gives 3 + 4 = 7.
    const int row = std::max(0, int((local.y() - origin.top()) / cell.height()));
    const int column = std::max(0, int((local.x() - origin.left()) / cell.width()));
    const QStringList lines = terminal()->visibleText().split(QLatin1Char('\n'));
    if (row >= lines.size())
        return -1;
    int offset = 0;
    for (int i = 0; i < row; ++i)
        offset += int(lines[i].size()) + 1;
    return offset + std::min(column, int(lines[row].size()));
}

void TerminalAccessible::scrollToSubstring(int, int)
{
}

QString TerminalAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}

} // namespace brivane::client
