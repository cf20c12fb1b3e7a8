/*
 * Shares one area between the editor and the terminal, as the layout state says: one or the other
 * fills it, or both appear split by a draggable bar. place() works out every rectangle and
 * visibility from wantsTerminal and wantsEditor, and runs on each layout or look change, show and
 * resize. The terminal widget comes from outside through adoptTerminal, and it is placed only
 * while this widget is its parent. The editor is built through the factory on first need, and a
 * loading label stands in its place until then.
 */
#include "workbench/workarea/TerminalArrangement.h"

#include "theme/ThemePalettes.h"
#include "workbench/state/WorkbenchLayout.h"
#include "widgets/ResizeBar.h"
#include "widgets/WorkbenchLook.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>

namespace brivane::client {

TerminalArrangement::TerminalArrangement(const WorkbenchLook &look, WorkbenchLayout &layout,
                                         EditorFactory makeEditor, QWidget *parent)
    : QWidget(parent), m_look(look), m_layout(layout), m_makeEditor(std::move(makeEditor)),
      m_loading(new QLabel(this)), m_splitBar(new ResizeBar(look, Qt::Horizontal, 1, this))
{
    setObjectName(QStringLiteral("terminalArrangement"));
    m_loading->setObjectName(QStringLiteral("fileLoading"));
    m_loading->setAlignment(Qt::AlignCenter);
    m_loading->hide();
    m_splitBar->setObjectName(QStringLiteral("splitBar"));
    connect(m_splitBar, &ResizeBar::dragged, this, &TerminalArrangement::dragSplit);
    connect(&look, &WorkbenchLook::changed, this, &TerminalArrangement::render);
    connect(&layout, &WorkbenchLayout::changed, this, &TerminalArrangement::render);
    render();
}

bool TerminalArrangement::wantsTerminal() const
{
    const WorkbenchLayout::State &s = m_layout.state();
    if (!s.terminalShown)
        return false;
    // In Tabs mode, terminalChosen gives the whole area to the terminal; in either split mode the
    // terminal is always wanted. wantsEditor is the opposite in Tabs mode and true in the split
    // modes, so a split means both are wanted.
    return s.terminalMode != TerminalMode::Tabs || s.terminalChosen;
}

bool TerminalArrangement::wantsEditor() const
{
    const WorkbenchLayout::State &s = m_layout.state();
    return !s.terminalShown || s.terminalMode != TerminalMode::Tabs || !s.terminalChosen;
}

void TerminalArrangement::adoptTerminal(QWidget *terminal)
{
    m_terminal = terminal;
    // If another widget later takes the terminal as its child, place() stops moving it because of
    // the parent check.
    if (terminal && terminal->parentWidget() != this)
        terminal->setParent(this);
    place();
}

void TerminalArrangement::render()
{
    m_loading->setText(m_look.t(QStringLiteral("fileLoading")));
    restyle(m_loading,
            QStringLiteral("font-size: %1px; color: %2;")
                .arg(m_look.fontSize(-1))
                .arg(m_look.colors().textDim.color.name()));
    // The SplitVertical mode places the parts side by side, so the bar between them stands
    // vertically.
    m_splitBar->setOrientation(m_layout.state().terminalMode == TerminalMode::SplitVertical ? Qt::Vertical
                                                                                            : Qt::Horizontal);
    place();
}

void TerminalArrangement::showEvent(QShowEvent *)
{
    place();
}

void TerminalArrangement::resizeEvent(QResizeEvent *)
{
    place();
}

void TerminalArrangement::ensureEditor()
{
    // At most one editor is built; the pending flag stops repeated place() calls from queueing
    // another before the timer fires.
    if (m_editor || m_editorPending)
        return;
    // Built on the next turn of the event loop, so the tab appears at once and says it is loading.
    m_editorPending = true;
    QTimer::singleShot(0, this, [this] {
        m_editorPending = false;
        m_editor = m_makeEditor(this);
        place();
    });
}

void TerminalArrangement::place()
{
    const TerminalMode mode = m_layout.state().terminalMode;
    // The terminal is shown only when it is wanted and still a child of this widget.
    const bool terminal = wantsTerminal() && m_terminal && m_terminal->parentWidget() == this;
    const bool editor = wantsEditor();
    const bool split = wantsTerminal() && editor;
    // The editor is built only once this widget is visible, so a hidden arrangement never builds
    // one.
    if (editor && isVisible())
        ensureEditor();

    QRect editorArea = rect();
    QRect terminalArea = rect();
    QRect barArea;
    if (split) {
        const bool stacked = mode == TerminalMode::SplitHorizontal;
        // The terminal's size is the layout's split size, capped by the room left after the bar,
        // and the editor takes the rest. For example, 250 px stacked gives the terminal the bottom
        // 250 px, with the bar just above it.
        const int room = std::max(0, (stacked ? height() : width()) - SPLIT_BAR);
        const int size = std::min(m_layout.shownSplitSize(), room);
        if (stacked) {
            editorArea = QRect(0, 0, width(), room - size);
            barArea = QRect(0, editorArea.bottom() + 1, width(), SPLIT_BAR);
            terminalArea = QRect(0, barArea.bottom() + 1, width(), size);
        } else {
            editorArea = QRect(0, 0, room - size, height());
            barArea = QRect(editorArea.right() + 1, 0, SPLIT_BAR, height());
            terminalArea = QRect(barArea.right() + 1, 0, size, height());
        }
    }
    m_splitBar->setVisible(split);
    if (split) {
        m_splitBar->setGeometry(barArea);
        // Raising the bar keeps it above the editor and the terminal, so it still receives drags.
        m_splitBar->raise();
    }
    if (m_editor) {
        m_editor->setVisible(editor);
        if (editor)
            m_editor->setGeometry(editorArea);
    }
    // The loading label occupies the editor's rectangle until the factory has run.
    m_loading->setVisible(editor && !m_editor);
    if (editor && !m_editor)
        m_loading->setGeometry(editorArea);
    if (m_terminal && m_terminal->parentWidget() == this) {
        m_terminal->setVisible(terminal);
        if (terminal)
            m_terminal->setGeometry(terminalArea);
    }
}

void TerminalArrangement::dragSplit(QPoint globalPosition)
{
    const QPoint pointer = mapFromGlobal(globalPosition);
    // The split size is measured from the right or bottom edge, where the terminal sits: a pointer
    // at x 700 in a 1000 px wide area gives 300.
    if (m_layout.state().terminalMode == TerminalMode::SplitVertical)
        m_layout.setSplitSize(width() - pointer.x());
    else
        m_layout.setSplitSize(height() - pointer.y());
}

} // namespace brivane::client
