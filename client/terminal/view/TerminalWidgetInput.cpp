// The terminal widget's input: keys, input methods, the mouse (selection or reports to the program),
// the clipboard and focus.
#include "model/TerminalScreen.h"
#include "view/TerminalWidget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace brivane::client {
namespace {

// Lines scrolled per wheel step, and arrow-key presses per step in the alternate screen.
constexpr int kWheelLines = 3;

Qt::KeyboardModifiers chordModifiers(const QKeyEvent *event)
{
    // Other modifier flags are masked away, so chord comparisons see only Ctrl, Shift, Alt and
    // Meta.
    return event->modifiers() &
        (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

// ---- keys

bool TerminalWidget::isOwnShortcut(const QKeyEvent *event) const
{
    const Qt::KeyboardModifiers modifiers = chordModifiers(event);
    const int key = event->key();
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return key == Qt::Key_C || key == Qt::Key_V || key == Qt::Key_F;
    // Shift alone covers page scrolling and Shift+Insert, which pastes.
    if (modifiers == Qt::ShiftModifier)
        return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Insert;
    return false;
}

bool TerminalWidget::isWindowChord(const QKeyEvent *event) const
{
    // Ctrl+Shift with a letter or digit belongs to the window (new tab, close window, quit ...).
    if (chordModifiers(event) != (Qt::ControlModifier | Qt::ShiftModifier) || isOwnShortcut(event))
        return false;
    const int key = event->key();
    // Own shortcuts were excluded above, so Ctrl+Shift+C, V and F never count as window chords.
    return (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
}

bool TerminalWidget::event(QEvent *event)
{
    // ShortcutOverride is accepted for every key that is not a window chord. This keeps
    // application shortcuts such as Ctrl+W from firing, and the key arrives in keyPressEvent
    // instead.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!isWindowChord(key)) {
            key->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool TerminalWidget::focusNextPrevChild(bool)
{
    return false; // Tab and Shift+Tab belong to the program
}

void TerminalWidget::keyPressEvent(QKeyEvent *event)
{
    // Accepted up front so no key propagates to the parent, even when the screen does not use it.
    event->accept();
    // Own shortcuts return before the screen sees them. PageUp and PageDown move by one row less
    // than a page, at least 1, so one line of context stays in view.
    if (isOwnShortcut(event)) {
        switch (event->key()) {
        case Qt::Key_C:
            copySelection();
            return;
        case Qt::Key_V:
        case Qt::Key_Insert:
            pasteFromClipboard();
            return;
        case Qt::Key_F:
            openSearch();
            return;
        case Qt::Key_PageUp:
            scrollBy(-std::max(1, visibleRows() - 1));
            return;
        case Qt::Key_PageDown:
            scrollBy(std::max(1, visibleRows() - 1));
            return;
        }
    }
    // Only when sendKey reports the key as used does the view jump back to live output and the
    // blink restart with the cursor shown.
    if (m_screen.sendKey(event->key(), event->modifiers(), event->text())) {
        scrollToBottom();
        restartBlink();
    }
}

void TerminalWidget::inputMethodEvent(QInputMethodEvent *event)
{
    // Only committed text reaches the program; pre-edit text is neither sent nor drawn here.
    if (!event->commitString().isEmpty()) {
        m_screen.sendText(event->commitString());
        scrollToBottom();
    }
    event->accept();
}

QVariant TerminalWidget::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The input method's candidate window is placed at the cursor cell, in widget coordinates.
    if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle) {
        const QRect area = contentRect();
        const int row = m_screen.scrollbackLines() + m_screen.cursor().y() - topLine();
        return QRect(int(area.left() + m_screen.cursor().x() * m_painter.cellWidth()),
                     area.top() + row * m_painter.cellHeight(), int(m_painter.cellWidth()),
                     m_painter.cellHeight());
    }
    if (query == Qt::ImEnabled)
        return true;
    if (query == Qt::ImFont)
        return m_painter.font();
    return QWidget::inputMethodQuery(query);
}

// ---- selection and clipboard

QPoint TerminalWidget::cellAt(QPointF position, bool roundColumn) const
{
    const QRect area = contentRect();
    const qreal x = (position.x() - area.left()) / m_painter.cellWidth();
    // roundColumn picks the nearer cell boundary, as selection edges need. The column may equal
    // columns(), one past the last cell. The line is clamped into existing lines, so padding or
    // empty space maps to the nearest line.
    const int column = std::clamp(int(roundColumn ? std::lround(x) : std::floor(x)), 0, m_screen.columns());
    const int row = int(std::floor((position.y() - area.top()) / m_painter.cellHeight()));
    const int line = std::clamp(topLine() + row, 0, m_screen.lineCount() - 1);
    return {column, line};
}

int TerminalWidget::screenRowOf(int line) const
{
    const int row = line - m_screen.scrollbackLines();
    // -1 for scroll-back lines, which the program cannot address.
    return row >= 0 && row < m_screen.rows() ? row : -1;
}

void TerminalWidget::clearSelection()
{
    if (m_selection.isEmpty())
        return;
    m_selection.clear();
    updateAll();
    Q_EMIT selectionChanged();
}

void TerminalWidget::copySelection()
{
    const QString text = selectedText();
    // An empty selection leaves the clipboard untouched.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TerminalWidget::pasteFromClipboard()
{
    paste(QGuiApplication::clipboard()->text());
}

bool TerminalWidget::paste(const QString &text)
{
    if (text.isEmpty())
        return false;
    if (!m_screen.bracketedPaste()) {
        // CRLF and lone CR are normalised only to count lines; the screen is given the original
        // text. For example, "a\nb\n" counts 2 lines, and "a\nb" counts 1 + 1 = 2.
        QString lines = text;
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (lines.contains(QLatin1Char('\n'))) {
            const int count =
                int(lines.count(QLatin1Char('\n'))) + (lines.endsWith(QLatin1Char('\n')) ? 0 : 1);
            // A confirmation callback, when set, replaces the default Yes/No dialog, which
            // defaults to No.
            const bool confirmed = m_confirmPaste
                ? m_confirmPaste(count, text)
                : QMessageBox::question(
                      this, t(QStringLiteral("paste")),
                      t(QStringLiteral("terminalPasteLinesQuestion"), {{QStringLiteral("count"), count}}),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
            if (!confirmed)
                return false;
        }
    }
    m_screen.paste(text);
    scrollToBottom();
    return true;
}

// ---- mouse

bool TerminalWidget::reportsMouse(const QMouseEvent *event) const
{
    if (m_screen.mouseMode() == TerminalMouseMode::None || (event->modifiers() & Qt::ShiftModifier))
        return false;
    // Shift bypasses mouse reporting so the user can still select. Positions over scroll-back
    // lines are never reported.
    return screenRowOf(cellAt(event->position(), false).y()) >= 0;
}

void TerminalWidget::reportMouse(QMouseEvent *event, bool pressed)
{
    const QPoint cell = cellAt(event->position(), false);
    const int row = screenRowOf(cell.y());
    if (row < 0)
        return;
    TerminalMouseButton button;
    switch (event->button()) {
    case Qt::LeftButton:
        button = TerminalMouseButton::Left;
        break;
    case Qt::MiddleButton:
        button = TerminalMouseButton::Middle;
        break;
    case Qt::RightButton:
        button = TerminalMouseButton::Right;
        break;
    default:
        // Other buttons are neither reported nor tracked.
        return;
    }
    // Reported presses are remembered so mouseReleaseEvent reports the matching release even if
    // Shift is held by then.
    if (pressed)
        m_reportedButtons |= event->button();
    else
        m_reportedButtons &= ~event->button();
    // The column is capped at the last cell because cellAt may return columns().
    m_screen.mouseButton(button, pressed, row, std::min(cell.x(), m_screen.columns() - 1),
                         event->modifiers());
}

void TerminalWidget::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (reportsMouse(event)) {
        reportMouse(event, true);
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        // Middle click pastes the primary selection where the platform has one, and otherwise does
        // nothing; it goes through paste, so the line-break confirmation applies.
        if (QGuiApplication::clipboard()->supportsSelection())
            paste(QGuiApplication::clipboard()->text(QClipboard::Selection));
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // A press soon after a double click at nearly the same spot (Manhattan distance under 6 px) is
    // a triple click and selects whole lines. Invalidating right away makes a fourth click start a
    // fresh cell selection.
    const bool triple = m_lastDoubleClick.isValid() &&
        m_lastDoubleClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
        (event->position().toPoint() - m_lastDoubleClickPosition).manhattanLength() < 6;
    m_lastDoubleClick.invalidate();
    const TerminalSelectionMode mode = triple ? TerminalSelectionMode::Lines : TerminalSelectionMode::Cells;
    m_pressPosition = event->position().toPoint();
    // Cells mode rounds to the nearer boundary, so pressing in a cell's right half starts the
    // selection after that cell.
    const QPoint cell = cellAt(event->position(), mode == TerminalSelectionMode::Cells);
    // Shift+click extends an existing selection; a triple click always starts a new one.
    if ((event->modifiers() & Qt::ShiftModifier) && hasSelection() && !triple)
        m_selection.extend(cell.y(), cell.x());
    else
        m_selection.start(cell.y(), cell.x(), mode);
    m_selecting = true;
    updateAll();
}

void TerminalWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (reportsMouse(event)) {
        reportMouse(event, true);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint cell = cellAt(event->position(), false);
    // Words mode uses the floored column, the cell actually under the pointer.
    m_selection.start(cell.y(), cell.x(), TerminalSelectionMode::Words);
    m_lastDoubleClick.start();
    m_lastDoubleClickPosition = event->position().toPoint();
    m_selecting = true;
    updateAll();
}

void TerminalWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint cell = cellAt(event->position(), false);
    // With reporting on and no selection drag in progress, moves are sent only over screen rows
    // and only when the cell changes.
    if (m_screen.mouseMode() != TerminalMouseMode::None && !m_selecting &&
        !(event->modifiers() & Qt::ShiftModifier)) {
        const int row = screenRowOf(cell.y());
        if (row >= 0 && cell != m_lastMouseCell) {
            m_lastMouseCell = cell;
            m_screen.mouseMove(row, std::min(cell.x(), m_screen.columns() - 1), event->modifiers());
        }
        return;
    }
    // Extending a selection needs the drag in progress and the left button still held.
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    // Dragging past the top or bottom scrolls the scroll-back along.
    if (event->position().y() < contentRect().top())
        scrollBy(-1);
    else if (event->position().y() > contentRect().bottom())
        scrollBy(1);
    const QPoint extent = cellAt(event->position(), true);
    m_selection.extend(extent.y(), extent.x());
    updateAll();
}

void TerminalWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // A button whose press was reported gets its release reported instead of ending a selection.
    if (m_reportedButtons & event->button()) {
        reportMouse(event, false);
    } else if (m_selecting && event->button() == Qt::LeftButton) {
        m_selecting = false;
        // Only a release away from the press point extends the selection.
        if (event->position().toPoint() != m_pressPosition) {
            const QPoint extent = cellAt(event->position(), true);
            m_selection.extend(extent.y(), extent.x());
            updateAll();
        }
        const QString text = selectedText();
        // The selected text goes to the primary selection where supported. selectionChanged is
        // emitted for every left release that ends a selection drag.
        if (!text.isEmpty() && QGuiApplication::clipboard()->supportsSelection())
            QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
        Q_EMIT selectionChanged();
    }
    // Emitted for every release, whether or not it was reported to the program.
    Q_EMIT mouseReleased(event->globalPosition().toPoint(), event->button());
}

void TerminalWidget::wheelEvent(QWheelEvent *event)
{
    // Wheel deltas come in eighths of a degree, 120 per notch. Smaller deltas count as one step in
    // their direction; for example, 240 gives 2 steps, 30 gives 1 and -30 gives -1.
    const int steps = event->angleDelta().y() / 120 != 0 ? event->angleDelta().y() / 120
        : event->angleDelta().y() > 0                    ? 1
        : event->angleDelta().y() < 0                    ? -1
                                                         : 0;
    event->accept();
    if (steps == 0)
        return;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const QPoint cell = cellAt(event->position(), false);
    const int row = screenRowOf(cell.y());
    if (m_screen.mouseMode() != TerminalMouseMode::None && !shift && row >= 0) {
        const auto button = steps > 0 ? TerminalMouseButton::WheelUp : TerminalMouseButton::WheelDown;
        // Each step is sent as a wheel-button press; no release follows.
        for (int i = 0; i < std::abs(steps); ++i)
            m_screen.mouseButton(button, true, row, std::min(cell.x(), m_screen.columns() - 1),
                                 event->modifiers());
        return;
    }
    if (m_screen.alternateScreen() && !shift) {
        // A full-screen program without mouse reports (less, man) scrolls with the arrow keys.
        for (int i = 0; i < std::abs(steps) * kWheelLines; ++i)
            m_screen.sendKey(steps > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier, {});
        return;
    }
    // Wheel up (positive steps) moves toward older lines, kWheelLines lines per step.
    scrollBy(-steps * kWheelLines);
}

// ---- focus and cursor blink

void TerminalWidget::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    m_screen.focusChanged(true);
    restartBlink();
    updateAll();
}

void TerminalWidget::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    m_screen.focusChanged(false);
    m_blinkTimer.stop();
    // Unfocused, the timer stops and the phase is reset to shown, so the cursor paints steadily.
    m_blinkOn = true;
    updateAll();
}

void TerminalWidget::restartBlink()
{
    m_blinkOn = true;
    // The timer runs only while focused; restarting it also delays the next toggle by a full
    // interval.
    if (hasFocus())
        m_blinkTimer.start();
}

} // namespace brivane::client
