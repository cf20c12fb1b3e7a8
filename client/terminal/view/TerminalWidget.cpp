/*
 * Draws the visible part of a TerminalScreen and keeps the scroll position, the scroll bar and
 * repaint scheduling in step with it. Screen damage starts a single-shot frame timer. onFrame then
 * takes the dirty rows from the screen, maps them from screen rows to visible rows through
 * topLine, and invalidates only those bands. paintEvent redraws the bands line by line with
 * TerminalPainter, adding selection, search and cursor marks. The view either follows the newest
 * output or is pinned to a line id that counts dropped lines, so the pin survives the scroll-back
 * discarding old lines; fit resizes the screen to the cells that fit the widget.
 */
#include "view/TerminalWidget.h"

#include "model/TerminalScreen.h"
#include "view/TerminalAccessible.h"
#include "view/TerminalSearchBar.h"
#include "window/TerminalWidget.h"

#include <QAccessible>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace brivane::client {
namespace {

constexpr int kPadding = 4;
constexpr int kBlinkIntervalMs = 530;

} // namespace

TerminalWidget::TerminalWidget(TerminalScreen &screen, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_selection(screen), m_search(screen),
      m_scrollBar(new QScrollBar(Qt::Vertical, this))
{
    installTerminalAccessibility();
    host::declareTerminal(*this);
    setAccessibleName(QStringLiteral("Terminal"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setMouseTracking(true);
    // Right clicks belong to the program or to the terminal's own selection menu, not to a parent's menu.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setCursor(Qt::IBeamCursor);
    setTranslate({});

    m_scrollBar->setCursor(Qt::ArrowCursor);
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    // m_syncingScrollBar is set while updateScrollBar pushes the model's values, so the bar's own
    // setValue does not come back as a scroll request.
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_syncingScrollBar)
            scrollToLine(value);
    });

    m_frameTimer.setSingleShot(true);
    m_frameTimer.setInterval(kFrameIntervalMs);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &TerminalWidget::onFrame);
    m_blinkTimer.setInterval(kBlinkIntervalMs);
    connect(&m_blinkTimer, &QTimer::timeout, this, [this] {
        // With blinking off, one more tick is let through to bring a hidden cursor back; once it
        // is shown, later ticks do nothing.
        if (!m_screen.cursorBlinks() && m_blinkOn)
            return;
        m_blinkOn = !m_blinkOn;
        const int visible = m_screen.scrollbackLines() + m_screen.cursor().y() - topLine();
        if (visible >= 0 && visible < visibleRows())
            updateRows(visible, visible);
    });

    connect(&m_screen, &TerminalScreen::damaged, this, &TerminalWidget::onDamaged);
    connect(&m_screen, &TerminalScreen::sizeChanged, this, [this] {
        updateScrollBar();
        updateAll();
    });
    connect(&m_screen, &TerminalScreen::modesChanged, this, [this] {
        setCursor(m_screen.mouseMode() == TerminalMouseMode::None ? Qt::IBeamCursor : Qt::ArrowCursor);
    });
    // One dirty flag per screen row, handed to takeDamage in onFrame.
    m_dirtyRows.assign(size_t(m_screen.rows()), 0);
    updateScrollBar();
}

TerminalWidget::~TerminalWidget() = default;

void TerminalWidget::setTerminalFont(const QString &family, int pixelSize)
{
    QFont font;
    font.setFamilies({family, QStringLiteral("JetBrains Mono"), QStringLiteral("Fira Code"),
                      QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                      QStringLiteral("monospace")});
    // Sizes below 6 px are raised to 6.
    font.setPixelSize(std::max(pixelSize, 6));
    setTerminalFont(font);
}

void TerminalWidget::setTerminalFont(const QFont &font)
{
    m_painter.setFont(font);
    // A new font changes the cell size, so the grid is refitted before the repaint.
    fit();
    updateAll();
}

void TerminalWidget::setColors(const TerminalPalette &palette)
{
    m_painter.setPalette(palette);
    if (m_searchBar)
        m_searchBar->setColors(palette.background.lighter(palette.background.lightness() < 128 ? 160 : 97),
                               palette.foreground, palette.foreground.darker(150));
    updateAll();
}

void TerminalWidget::setTranslate(Translate translate)
{
    // An empty translator is replaced by the built-in en-US table, so t() never calls an empty
    // std::function; the constructor relies on this by passing {}.
    m_translate = translate ? std::move(translate) : [](const QString &key, const MessageParams &params) {
        return MessageTable::builtIn().lookup(kLanguageEnUs, key, params);
    };
    setAccessibleName(t(QStringLiteral("terminal")));
    m_scrollBar->setAccessibleName(t(QStringLiteral("terminalScrollback")));
    if (m_searchBar)
        m_searchBar->setTexts(
            t(QStringLiteral("terminalSearchPlaceholder")), t(QStringLiteral("terminalSearchPrevious")),
            t(QStringLiteral("terminalSearchNext")), t(QStringLiteral("terminalSearchClose")));
}

QString TerminalWidget::t(const QString &key, const MessageParams &params) const
{
    return m_translate(key, params);
}

// ---- size

QRect TerminalWidget::contentRect() const
{
    // Padding on all four sides; the scroll bar's hinted width is reserved on the right even while
    // the bar is hidden.
    return rect().adjusted(kPadding, kPadding, -(kPadding + m_scrollBar->sizeHint().width()), -kPadding);
}

QRect TerminalWidget::cellRect(int visibleRow, int column) const
{
    const QRect area = contentRect();
    // Columns start at fractional x positions that are truncated, and the width is rounded up so
    // neighbouring cells overlap rather than leave gaps. For example, with 7.5 px cells column 3
    // starts 22 px in and is 8 px wide.
    const qreal left = area.left() + column * m_painter.cellWidth();
    return QRect(int(left), area.top() + visibleRow * m_painter.cellHeight(), int(std::ceil(m_painter.cellWidth())),
                 m_painter.cellHeight());
}

QSize TerminalWidget::fittingSize() const
{
    const QRect area = contentRect();
    // Truncating division: a 500 px wide area with 7.5 px cells fits 66 columns. Both counts are
    // at least 1.
    return {std::max(1, int(area.width() / m_painter.cellWidth())),
            std::max(1, area.height() / m_painter.cellHeight())};
}

void TerminalWidget::fit()
{
    // A widget not laid out yet has no meaningful size, and cutting columns cannot be undone.
    const QRect area = contentRect();
    if (!isVisible() || area.width() < 2 * m_painter.cellWidth() || area.height() < m_painter.cellHeight())
        return;
    const QSize size = fittingSize();
    // An unchanged size returns without resizing the screen or emitting fitted.
    if (size.width() == m_screen.columns() && size.height() == m_screen.rows())
        return;
    m_screen.resize(size.height(), size.width());
    // Reports the screen's columns and rows as they are after the resize.
    Q_EMIT fitted(m_screen.columns(), m_screen.rows());
}

int TerminalWidget::visibleRows() const
{
    // Visible rows always equal the screen's rows; scrolling only changes which lines they show.
    return m_screen.rows();
}

void TerminalWidget::layoutChildren()
{
    const int width = m_scrollBar->sizeHint().width();
    m_scrollBar->setGeometry(this->width() - width, 0, width, height());
    if (m_searchBar) {
        const QSize hint = m_searchBar->sizeHint();
        // The search bar is as wide as its hint or 320 px, whichever is wider, but never wider
        // than the space left of the scroll bar minus 16 px. It sits 8 px below the top and 8 px
        // left of the scroll bar.
        const int barWidth = std::min(std::max(hint.width(), 320), this->width() - width - 16);
        m_searchBar->setGeometry(this->width() - width - barWidth - 8, 8, barWidth, hint.height());
    }
}

void TerminalWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
    fit();
    // A resize moves the grid edge and the uncovered margin, so the whole widget is repainted.
    updateAll();
}

void TerminalWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layoutChildren();
    // fit returns early while the widget is hidden, so the first show is where the screen can
    // first take a size that matches the widget.
    fit();
}

// ---- scrolling

int TerminalWidget::topLine() const
{
    const int scrollback = m_screen.scrollbackLines();
    // While following, the view shows the live screen below all scroll-back.
    if (m_following)
        return scrollback;
    return int(std::clamp<int64_t>(m_topLineId - int64_t(m_screen.droppedLines()), 0, scrollback));
}

void TerminalWidget::scrollToLine(int line)
{
    line = std::clamp(line, 0, m_screen.scrollbackLines());
    // The last scroll-back index puts the screen's own rows at the top, which is the following
    // state.
    const bool follow = line >= m_screen.scrollbackLines();
    // Nothing changes when the view stays in follow mode, or stays pinned at the same line.
    if (follow == m_following && (follow || line == topLine()))
        return;
    m_following = follow;
    // Stored with the dropped-line count added, so the view keeps showing the same content as old
    // lines drop.
    m_topLineId = int64_t(m_screen.droppedLines()) + line;
    updateScrollBar();
    updateAll();
}

void TerminalWidget::scrollBy(int lines)
{
    scrollToLine(topLine() + lines);
}

void TerminalWidget::scrollToBottom()
{
    scrollToLine(m_screen.scrollbackLines());
}

void TerminalWidget::updateScrollBar()
{
    m_syncingScrollBar = true;
    // The maximum value is the following position, where the screen's rows fill the page.
    m_scrollBar->setRange(0, m_screen.scrollbackLines());
    m_scrollBar->setPageStep(std::max(1, m_screen.rows()));
    m_scrollBar->setSingleStep(1);
    m_scrollBar->setValue(topLine());
    // With nothing to scroll, a handle as tall as the terminal would only be a stripe beside it. The
    // columns do not depend on it: its width stays reserved.
    m_scrollBar->setVisible(m_screen.scrollbackLines() > 0);
    m_syncingScrollBar = false;
}

// ---- damage and frames

void TerminalWidget::onDamaged()
{
    // Repeated damage before the timer fires folds into one frame, at most kFrameIntervalMs later.
    if (!m_frameTimer.isActive())
        m_frameTimer.start();
}

void TerminalWidget::flushFrame()
{
    // Stopping the timer keeps the pending tick from running a second frame.
    m_frameTimer.stop();
    onFrame();
}

void TerminalWidget::onFrame()
{
    // takeDamage marks changed screen rows in m_dirtyRows. A positive result is treated as the
    // screen having scrolled, which changes the scroll bar's range.
    const int scrolled = m_screen.takeDamage(m_dirtyRows);
    if (isSearchOpen())
        m_searchStale = true;
    // When not following, the top line's index shifts as lines drop, so the scroll bar is resynced
    // every frame.
    if (scrolled > 0 || !m_following)
        updateScrollBar();
    const int top = topLine();
    const int firstScreenLine = m_screen.scrollbackLines();
    int runStart = -1;
    const int rows = visibleRows();
    // The loop runs one past the end so a dirty run reaching the last row is also flushed. Each
    // run is shifted by scrollbackLines - top and clipped to the visible rows. For example, 100
    // scroll-back lines, top 98 and dirty rows 0-4 become visible rows 2-6.
    for (int row = 0; row <= int(m_dirtyRows.size()); ++row) {
        const bool dirty = row < int(m_dirtyRows.size()) && m_dirtyRows[size_t(row)];
        if (dirty && runStart < 0)
            runStart = row;
        if (!dirty && runStart >= 0) {
            const int first = firstScreenLine + runStart - top;
            const int last = firstScreenLine + row - 1 - top;
            if (last >= 0 && first < rows)
                updateRows(std::max(first, 0), std::min(last, rows - 1));
            runStart = -1;
        }
    }
    std::fill(m_dirtyRows.begin(), m_dirtyRows.end(), 0);
    if (!m_following && scrolled > 0 && top == 0)
        updateAll(); // the ring dropped lines under a view parked at its oldest line
    // Assistive tools are told once per frame that the text changed, not once per damaged row.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::TextUpdated);
        QAccessible::updateAccessibility(&event);
    }
}

void TerminalWidget::updateRows(int firstRow, int lastRow)
{
    const QRect area = contentRect();
    const int cell = m_painter.cellHeight();
    // The band runs from x 0 to the right padding edge, so both paddings are repainted but the
    // scroll bar's strip is not.
    update(
        QRect(0, area.top() + firstRow * cell, area.right() + kPadding + 1, (lastRow - firstRow + 1) * cell));
}

void TerminalWidget::updateAll()
{
    update();
}

// ---- painting

void TerminalWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect area = contentRect();
    // Reverse video swaps the default colours, so the margin takes the palette's foreground.
    const QColor background =
        m_screen.reverseVideo() ? m_painter.palette().foreground : m_painter.palette().background;
    const int cellHeight = m_painter.cellHeight();
    const int rows = visibleRows();
    const int columns = m_screen.columns();
    const QRect dirty = event->rect();

    // The padding and whatever the grid leaves uncovered. The grid ends inside a pixel column when cells are
    // fractional; that column is filled too, or a wider grid's glyphs would stay in it after a resize.
    const QRegion grid(
        QRect(area.left(), area.top(), int(std::floor(columns * m_painter.cellWidth())), rows * cellHeight));
    // Only the part of the dirty rect outside the grid is filled here; the rows paint themselves.
    for (const QRect &part : QRegion(dirty).subtracted(grid))
        painter.fillRect(part, background);

    const int top = topLine();
    // Integer division maps the dirty rect's pixel rows to visible rows. first is clamped at 0
    // because the dirty rect may start in the top padding.
    const int first = std::max(0, (dirty.top() - area.top()) / cellHeight);
    const int last = std::min(rows - 1, (dirty.bottom() - area.top()) / cellHeight);
    int selStartLine = 0, selStartColumn = 0, selEndLine = -1, selEndColumn = 0;
    const bool selection = m_selection.range(selStartLine, selStartColumn, selEndLine, selEndColumn);
    // The cursor's index in the full line list, comparable with top + row.
    const int cursorLine = m_screen.scrollbackLines() + m_screen.cursor().y();
    const bool searching = isSearchOpen() && !m_search.matches().empty();

    TerminalLineText line;
    TerminalLineMarks marks;
    for (int row = first; row <= last; ++row) {
        const int index = top + row;
        const QPointF origin(area.left(), area.top() + row * cellHeight);
        // Rows past the last line are filled with the background.
        if (index >= m_screen.lineCount()) {
            painter.fillRect(QRectF(origin, QSizeF(columns * m_painter.cellWidth(), cellHeight)), background);
            continue;
        }
        m_screen.lineText(index, line);
        // Marks are reset per row so nothing carries over from the previous line.
        marks = TerminalLineMarks();
        // The first and last selected lines use the selection's columns; lines between them are
        // selected across the full width.
        if (selection && index >= selStartLine && index <= selEndLine) {
            marks.selectionStart = index == selStartLine ? selStartColumn : 0;
            marks.selectionEnd = index == selEndLine ? selEndColumn : columns;
        }
        if (searching) {
            // matchesOnLine gives a half-open index range into matches(). The current match's
            // position is recorded relative to this line's own list.
            const auto [from, to] = m_search.matchesOnLine(index);
            for (size_t i = from; i < to; ++i) {
                const TerminalMatch &match = m_search.matches()[i];
                if (int(i) == m_search.currentIndex())
                    marks.currentMatch = int(marks.matches.size());
                marks.matches.emplace_back(match.startColumn, match.endColumn);
            }
        }
        // The blink phase only hides the cursor while focused. Unfocused, the cursor is drawn
        // whenever the screen shows it, as a hollow block if it is block-shaped.
        const bool blinkHidden = m_screen.cursorBlinks() && hasFocus() && !m_blinkOn;
        if (index == cursorLine && m_screen.cursorVisible() && !blinkHidden) {
            marks.cursorColumn = m_screen.cursor().x();
            switch (m_screen.cursorShape()) {
            case TerminalCursorShape::Block:
                marks.cursor =
                    hasFocus() ? TerminalLineMarks::Cursor::Block : TerminalLineMarks::Cursor::HollowBlock;
                break;
            case TerminalCursorShape::Underline:
                marks.cursor = TerminalLineMarks::Cursor::Underline;
                break;
            case TerminalCursorShape::Bar:
                marks.cursor = TerminalLineMarks::Cursor::Bar;
                break;
            }
        }
        m_painter.paintLine(painter, origin, columns, line, m_screen, marks, m_screen.reverseVideo());
    }
}

// ---- accessibility

QString TerminalWidget::visibleText() const
{
    QString text;
    const int top = topLine();
    const int cursorLine = m_screen.scrollbackLines() + m_screen.cursor().y();
    TerminalLineText line;
    for (int row = 0; row < visibleRows() && top + row < m_screen.lineCount(); ++row) {
        if (row > 0)
            text += QLatin1Char('\n');
        m_screen.lineText(top + row, line);
        int end = line.cells();
        // Trailing blank cells are dropped. On the cursor line the text is kept up to the cursor
        // column, so the cursor offset falls inside it; for example, "ls" with the cursor at
        // column 3 keeps 3 cells.
        while (end > 0 && line.cellText(end - 1) == u" ")
            --end;
        if (top + row == cursorLine)
            end = std::max(end, std::min(m_screen.cursor().x(), line.cells()));
        text += line.textOf(0, end);
    }
    return text;
}

int TerminalWidget::visibleCursorOffset() const
{
    const int top = topLine();
    const int cursorRow = m_screen.scrollbackLines() + m_screen.cursor().y() - top;
    // -1 when the cursor row is scrolled out of view.
    if (cursorRow < 0 || cursorRow >= visibleRows())
        return -1;
    const QString text = visibleText();
    int offset = 0;
    // Each earlier row ends at a newline, so skipping cursorRow newlines gives the start of the
    // cursor's row.
    for (int row = 0; row < cursorRow; ++row)
        offset = int(text.indexOf(QLatin1Char('\n'), offset)) + 1;
    TerminalLineText line;
    m_screen.lineText(top + cursorRow, line);
    // cellStart turns the cursor column into a character offset within the row's text, which can
    // differ from the column for cells holding more than one character.
    return offset + line.cellStart[size_t(std::min(m_screen.cursor().x(), line.cells()))];
}

} // namespace brivane::client
