#include "views/ConversationView.h"

#include "theme/ThemePalettes.h"
#include "views/AssistantViewStyle.h"
#include "views/MessageView.h"
#include "widgets/WorkbenchLook.h"

#include <QEvent>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>

namespace brivane::client {

namespace {

constexpr int kSideMargin = 16;
constexpr int kEdgeMargin = 14;
constexpr int kRowSpacing = 18;
constexpr int kOverscan = 200; // pixels built beyond each edge of the view
constexpr int kKeptViews = 48; // built views kept for rows out of view
constexpr int kFrameMs = 16;
constexpr qsizetype kPrebuiltRows = 6; // rows built ahead on each side while the event loop is idle

} // namespace

ConversationView::ConversationView(const WorkbenchLook &look, const RuntimeProfile &profile,
                                   ActionHandler actionHandler, QWidget *parent)
    : QAbstractScrollArea(parent), m_context {look, profile, m_markdown, std::move(actionHandler)}
{
    setObjectName(QStringLiteral("conversationView"));
    setAccessibleName(look.t(QStringLiteral("aiAssistantRole")));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(40);
    setStyleSheet(assistantViewStyleSheet(look));
    paintBackground();

    m_frame.setSingleShot(true);
    m_frame.setInterval(kFrameMs);
    connect(&m_frame, &QTimer::timeout, this, &ConversationView::flushPendingChanges);
    m_prebuild.setSingleShot(true);
    m_prebuild.setInterval(0);
    connect(&m_prebuild, &QTimer::timeout, this, &ConversationView::prebuildOneRow);
    connect(&look, &WorkbenchLook::changed, this, [this] {
        setAccessibleName(m_context.look.t(QStringLiteral("aiAssistantRole")));
        dropAllViews();
        setStyleSheet(assistantViewStyleSheet(m_context.look));
        paintBackground();
        arrange();
    });
}

ConversationView::~ConversationView() = default;

// An opaque viewport lets a scroll move the drawn pixels instead of painting everything again; it paints
// its own background, since the style sheet's palette would not keep a colour set on it.
void ConversationView::paintBackground()
{
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->update();
}

void ConversationView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), m_context.look.colors().bgPrimary.color);
}

void ConversationView::setMessages(const QList<ChatMessage> &messages)
{
    QHash<QString, qsizetype> previous;
    previous.reserve(qsizetype(m_rows.size()));
    for (qsizetype i = 0; i < qsizetype(m_rows.size()); ++i)
        previous.insert(m_rows[size_t(i)].message.id, i);

    std::vector<Row> rows;
    rows.reserve(size_t(messages.size()));
    bool changed = false;
    for (const ChatMessage &message : messages) {
        const auto found = previous.constFind(message.id);
        if (found == previous.constEnd()) {
            rows.push_back(Row {message});
            continue;
        }
        Row row = std::move(m_rows[size_t(*found)]);
        m_rows[size_t(*found)].view = nullptr; // moved on
        previous.erase(found);
        if (!(row.message == message)) {
            row.message = message;
            row.stale = true;
            changed = true;
        }
        rows.push_back(std::move(row));
    }
    const bool sameRows = previous.isEmpty() && rows.size() == m_rows.size();
    for (Row &gone : m_rows)
        delete gone.view;
    m_rows = std::move(rows);
    if (sameRows) {
        // Only contents changed: at most one redraw per frame however fast the stream delivers.
        if (changed && !m_frame.isActive())
            m_frame.start();
        return;
    }
    recomputeTops();
    arrange();
}

void ConversationView::flushPendingChanges()
{
    m_frame.stop();
    for (Row &row : m_rows) {
        if (!row.stale)
            continue;
        row.stale = false;
        row.measuredWidth = -1;
        if (row.view)
            row.view->setMessage(row.message);
    }
    arrange();
}

void ConversationView::scrollToEnd()
{
    m_followEnd = true;
    arrange();
}

MessageView *ConversationView::scrollToMessage(const QString &id)
{
    const auto row =
        std::find_if(m_rows.begin(), m_rows.end(), [&id](const Row &r) { return r.message.id == id; });
    if (row == m_rows.end())
        return nullptr;
    // Measure it first, so that the position it is scrolled to is its real one.
    ensureMeasured(*row, rowWidth());
    recomputeTops();
    m_followEnd = false;
    {
        QScopedValueRollback guard(m_arranging, true);
        QScrollBar *bar = verticalScrollBar();
        bar->setRange(0, qMax(0, totalHeight() - viewport()->height()));
        bar->setValue(m_tops[size_t(row - m_rows.begin())] - kEdgeMargin);
    }
    m_followEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    arrange();
    return row->view;
}

MessageView *ConversationView::messageView(const QString &id) const
{
    for (const Row &row : m_rows) {
        if (row.message.id == id)
            return row.view;
    }
    return nullptr;
}

int ConversationView::builtViewCount() const
{
    return int(
        std::count_if(m_rows.begin(), m_rows.end(), [](const Row &row) { return row.view != nullptr; }));
}

int ConversationView::rowWidth() const
{
    return viewport()->width() - 2 * kSideMargin;
}

// A guess for a message not yet shown: its text's lines at a typical width, plus header and footer.
int ConversationView::heightOf(const Row &row) const
{
    if (row.height >= 0)
        return row.height;
    const ChatMessage &message = row.message;
    const int lines = int(message.content.size() / 70 + message.content.count(QLatin1Char('\n')) + 1);
    return 64 + qMin(lines, 200) * 20 + int(message.steps.size()) * 70 +
        (message.attachments.isEmpty() ? 0 : 180);
}

void ConversationView::recomputeTops()
{
    m_tops.resize(m_rows.size() + 1);
    int y = kEdgeMargin;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_tops[i] = y;
        y += heightOf(m_rows[i]) + kRowSpacing;
    }
    m_tops[m_rows.size()] = y;
}

int ConversationView::totalHeight() const
{
    return m_tops.empty() ? 0 : m_tops.back() - kRowSpacing + kEdgeMargin;
}

qsizetype ConversationView::rowAt(int y) const
{
    if (m_rows.empty())
        return -1;
    // The last row whose top is at or above y.
    const auto after = std::upper_bound(m_tops.begin(), m_tops.end() - 1, y);
    return qBound<qsizetype>(0, qsizetype(after - m_tops.begin()) - 1, qsizetype(m_rows.size()) - 1);
}

// Builds the row's view when it has none and measures it at the width; true when its height changed.
bool ConversationView::ensureMeasured(Row &row, int width)
{
    if (width <= 0)
        return false;
    if (!row.view) {
        row.view = new MessageView(m_context, row.message, viewport());
        row.view->installEventFilter(this);
        row.stale = false;
        row.measuredWidth = -1;
    } else if (row.stale) {
        row.view->setMessage(row.message);
        row.stale = false;
        row.measuredWidth = -1;
    }
    if (row.measuredWidth == width)
        return false;
    row.view->setRowWidth(width);
    row.view->ensurePolished();
    const int height =
        row.view->hasHeightForWidth() ? row.view->heightForWidth(width) : row.view->sizeHint().height();
    row.measuredWidth = width;
    const bool changed = height != row.height;
    row.height = height;
    return changed;
}

void ConversationView::arrange()
{
    if (m_arranging)
        return;
    if (!isVisible())
        return; // laid out when shown, at the width it is shown at
    QScopedValueRollback guard(m_arranging, true);
    QScrollBar *bar = verticalScrollBar();
    const int width = rowWidth();
    const int viewHeight = viewport()->height();
    recomputeTops();
    if (m_rows.empty() || width <= 0) {
        bar->setRange(0, 0);
        m_placedFirst = 0;
        m_placedLast = -1;
        return;
    }

    // What stays put while heights change: the end, or the row at the top of the view.
    const qsizetype anchor = rowAt(bar->value());
    const int anchorOffset = bar->value() - m_tops[size_t(anchor)];
    const auto scrollValue = [&] {
        const int maximum = qMax(0, totalHeight() - viewHeight);
        return m_followEnd ? maximum : qBound(0, m_tops[size_t(anchor)] + anchorOffset, maximum);
    };

    qsizetype first = 0;
    qsizetype last = -1;
    for (int pass = 0; pass < 4; ++pass) {
        const int value = scrollValue();
        first = rowAt(value - kOverscan);
        last = rowAt(value + viewHeight + kOverscan);
        bool changed = false;
        for (qsizetype i = first; i <= last; ++i)
            changed = ensureMeasured(m_rows[size_t(i)], width) || changed;
        recomputeTops();
        if (!changed)
            break;
    }

    const int value = scrollValue();
    bar->setPageStep(viewHeight);
    bar->setRange(0, qMax(0, totalHeight() - viewHeight));
    bar->setValue(value);
    for (qsizetype i = first; i <= last; ++i) {
        Row &row = m_rows[size_t(i)];
        ensureMeasured(row, width);
        row.view->setGeometry(kSideMargin, m_tops[size_t(i)] - value, width, heightOf(row));
        row.view->show();
        row.lastPlaced = ++m_clock;
    }
    for (qsizetype i = 0; i < qsizetype(m_rows.size()); ++i) {
        if ((i < first || i > last) && m_rows[size_t(i)].view)
            m_rows[size_t(i)].view->hide();
    }
    releaseViews();
    m_placedFirst = first;
    m_placedLast = last;
    if (nextRowToPrebuild() >= 0 && !m_prebuild.isActive())
        m_prebuild.start();
}

// The unbuilt row nearest to the rows in view, within reach of the next scroll steps; -1 when none.
qsizetype ConversationView::nextRowToPrebuild() const
{
    const int width = rowWidth();
    const auto needsBuild = [&](qsizetype i) {
        const Row &row = m_rows[size_t(i)];
        return !row.view || row.stale || row.measuredWidth != width;
    };
    for (qsizetype distance = 1; distance <= kPrebuiltRows; ++distance) {
        const qsizetype below = m_placedLast + distance;
        const qsizetype above = m_placedFirst - distance;
        if (below < qsizetype(m_rows.size()) && needsBuild(below))
            return below;
        if (above >= 0 && needsBuild(above))
            return above;
    }
    return -1;
}

// One row per turn of the event loop, so that input and painting stay responsive in between.
void ConversationView::prebuildOneRow()
{
    const qsizetype next = nextRowToPrebuild();
    if (next < 0 || rowWidth() <= 0)
        return;
    Row &row = m_rows[size_t(next)];
    ensureMeasured(row, rowWidth());
    row.lastPlaced = ++m_clock;
    arrange();
}

// Keeps the views of the rows placed most recently, so that scrolling back and forth reuses them.
void ConversationView::releaseViews()
{
    std::vector<Row *> hidden;
    for (Row &row : m_rows) {
        if (row.view && row.view->isHidden())
            hidden.push_back(&row);
    }
    if (hidden.size() <= size_t(kKeptViews))
        return;
    std::sort(hidden.begin(), hidden.end(),
              [](const Row *a, const Row *b) { return a->lastPlaced < b->lastPlaced; });
    for (size_t i = 0; i + size_t(kKeptViews) < hidden.size(); ++i) {
        delete hidden[i]->view;
        hidden[i]->view = nullptr;
    }
}

void ConversationView::dropAllViews()
{
    m_placedFirst = 0;
    m_placedLast = -1;
    for (Row &row : m_rows) {
        delete row.view;
        row.view = nullptr;
        row.measuredWidth = -1;
    }
}

void ConversationView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    arrange();
}

void ConversationView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    arrange();
}

// Moves the rows and the pixels already drawn, so that only the strip coming into view is painted.
void ConversationView::scrollContentsBy(int dx, int dy)
{
    viewport()->scroll(dx, dy);
    if (m_arranging)
        return;
    m_followEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    arrange();
}

// A row whose content changed size on its own (details opened, an image loaded) is measured again with
// the next frame.
bool ConversationView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && !m_arranging) {
        for (Row &row : m_rows) {
            if (row.view == watched) {
                row.measuredWidth = -1;
                if (!m_frame.isActive())
                    m_frame.start();
                break;
            }
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

} // namespace brivane::client
