#pragma once

#include "i18n/MessageTable.h"
#include "model/TerminalSearch.h"
#include "model/TerminalSelection.h"
#include "view/TerminalPainter.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QScrollBar;

namespace brivane::client {

class TerminalScreen;
class TerminalSearchBar;

// Paints a TerminalScreen and turns keys, mouse and clipboard into its input. The screen is not owned:
// it outlives the widget (a terminal and its scroll-back survive its view being taken down).
//
// Repaints happen at most once per display frame and only for rows the screen reports as changed. While
// the widget has the focus every key goes to the program — Ctrl+W, Ctrl+C, Ctrl+D, F-keys, Alt+x — except
// the terminal's own Ctrl+Shift+C (copy), Ctrl+Shift+V (paste), Ctrl+Shift+F (search) and Shift+PgUp/PgDn
// (scroll); other Ctrl+Shift chords are left to the window.
class TerminalWidget : public QWidget
{
    Q_OBJECT
public:
    using Translate = std::function<QString(const QString &key, const MessageParams &params)>;
    // Asked before pasting text with line breaks into a program that did not turn on bracketed paste.
    using PasteConfirmation = std::function<bool(int lineCount, const QString &text)>;

    static constexpr int kFrameIntervalMs = 16;

    explicit TerminalWidget(TerminalScreen &screen, QWidget *parent = nullptr);
    ~TerminalWidget() override;

    TerminalScreen &screen() const { return m_screen; }

    // The font's family with the usual monospace fall-backs, at a pixel size.
    void setTerminalFont(const QString &family, int pixelSize);
    void setTerminalFont(const QFont &font);
    QFont terminalFont() const { return m_painter.font(); }
    void setColors(const TerminalPalette &palette);
    const TerminalPalette &colors() const { return m_painter.palette(); }
    void setTranslate(Translate translate);
    void setPasteConfirmation(PasteConfirmation confirmation) { m_confirmPaste = std::move(confirmation); }

    QSizeF cellSize() const { return {m_painter.cellWidth(), qreal(m_painter.cellHeight())}; }
    // Where a cell of the visible rows is drawn, in widget coordinates.
    QRect cellRect(int visibleRow, int column) const;
    // Columns and rows that fit the widget at the current font, and resizing the screen to them.
    QSize fittingSize() const;
    void fit();

    // Selection and clipboard
    TerminalSelection &selection() { return m_selection; }
    QString selectedText() const { return m_selection.text(); }
    bool hasSelection() const { return !m_selection.isEmpty(); }
    void clearSelection();
    void copySelection();
    void pasteFromClipboard();
    // Pastes as the program expects: bracketed when it asked, otherwise text with line breaks asks first.
    bool paste(const QString &text);

    // Search
    TerminalSearch &search() { return m_search; }
    void openSearch();
    void closeSearch();
    bool isSearchOpen() const;
    void findPrevious();
    void findNext();

    // Scrolling through the scroll-back: the line shown at the top (0 = oldest scroll-back line).
    int topLine() const;
    bool isFollowingOutput() const { return m_following; }
    void scrollToLine(int line);
    void scrollBy(int lines);
    void scrollToBottom();

    // What is on screen as text (rows joined by "\n", trailing blanks cut) and where the cursor is in it;
    // for assistive technology.
    QString visibleText() const;
    int visibleCursorOffset() const;

    // Repaints the changed rows now instead of at the next frame.
    void flushFrame();

Q_SIGNALS:
    // The screen's size changed to fit the widget.
    void fitted(int columns, int rows);
    void selectionChanged();
    // A mouse button was released over the terminal (where a selection menu may open).
    void mouseReleased(QPoint globalPosition, Qt::MouseButton button);

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool isOwnShortcut(const QKeyEvent *event) const;
    bool isWindowChord(const QKeyEvent *event) const;
    void onDamaged();
    void onFrame();
    void updateScrollBar();
    void updateRows(int firstRow, int lastRow);
    void updateAll();
    void layoutChildren();
    QRect contentRect() const;
    QPoint cellAt(QPointF position, bool roundColumn) const; // x = column, y = line
    int visibleRows() const;
    bool reportsMouse(const QMouseEvent *event) const;
    int screenRowOf(int line) const;
    void reportMouse(QMouseEvent *event, bool pressed);
    void showCurrentMatch();
    void restartBlink();
    QString t(const QString &key, const MessageParams &params = {}) const;

    TerminalScreen &m_screen;
    TerminalPainter m_painter;
    TerminalSelection m_selection;
    TerminalSearch m_search;
    Translate m_translate;
    PasteConfirmation m_confirmPaste;
    QScrollBar *m_scrollBar = nullptr;
    TerminalSearchBar *m_searchBar = nullptr;

    QTimer m_frameTimer;
    QTimer m_blinkTimer;
    bool m_blinkOn = true;
    std::vector<uint8_t> m_dirtyRows;

    bool m_following = true;
    int64_t m_topLineId = 0; // while not following
    bool m_syncingScrollBar = false;
    bool m_searchStale = false;

    bool m_selecting = false;
    QElapsedTimer m_lastDoubleClick;
    QPoint m_lastDoubleClickPosition;
    QPoint m_pressPosition;
    QPoint m_lastMouseCell {-1, -1};
    Qt::MouseButtons m_reportedButtons;
};

} // namespace brivane::client
