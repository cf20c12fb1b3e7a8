/*
 * Paints an editor tab itself: a background when active or hovered, a divider on the right, an
 * accent underline when active, the elided name, and a close mark while hovered or focused. The
 * width is derived from the elided name, so sizeHint and paintEvent both go through shownName with
 * the same font step. ClosableButton does the hit testing of the close mark through closeMarkRect.
 * A right-press and the keyboard context-menu key both end in contextMenuRequested with a global
 * point.
 */
#include "workbench/workarea/EditorTabButton.h"

#include "theme/ThemePalettes.h"
#include "widgets/Glyph.h"
#include "widgets/WorkbenchLook.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

namespace brivane::client {

namespace {

constexpr int PADDING = 14;
constexpr int MARK = 18;
constexpr int MARK_GAP = 6;
// Font step used both to measure and to draw the name; if the two differ, the text stops matching
// the size hint.
constexpr int TEXT_STEP = -1;

} // namespace

EditorTabButton::EditorTabButton(const WorkbenchLook &look, const QString &key, const QString &name,
                                 QWidget *parent)
    : ClosableButton(parent), m_look(look), m_key(key)
{
    setText(name);
    setToolTip(name);
    setAccessibleName(name);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // A look change can change the font size, so the size hint is recomputed as well as the
    // painting.
    connect(&look, &WorkbenchLook::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void EditorTabButton::setActive(bool active)
{
    // Skips the repaint when the state is unchanged.
    if (active == m_active)
        return;
    m_active = active;
    update();
}

QString EditorTabButton::shownName() const
{
    return QFontMetrics(m_look.font(TEXT_STEP)).elidedText(text(), Qt::ElideRight, MAX_NAME_WIDTH);
}

QRect EditorTabButton::closeMarkRect() const
{
    // The mark's right edge sits at width - 14 + 4 - 18 + 18 = width - 10, so it reaches 4 px into
    // the right padding. It is centred vertically.
    return QRect(width() - PADDING + 4 - MARK, (height() - MARK) / 2, MARK, MARK);
}

QSize EditorTabButton::sizeHint() const
{
    const int text = QFontMetrics(m_look.font(TEXT_STEP)).horizontalAdvance(shownName());
    // Example: a 120 px name gives 14 + 120 + 6 + 18 + 10 = 168 px. The trailing padding is 4 px
    // smaller, matching the mark's shift, and the fixed 44 px matches the strip's height.
    return {PADDING + text + MARK_GAP + MARK + PADDING - 4, 44};
}

void EditorTabButton::mousePressEvent(QMouseEvent *event)
{
    // A right press is not passed to the base class, so it does not press or click the tab, and
    // therefore does not activate it.
    if (event->button() == Qt::RightButton) {
        event->accept();
        Q_EMIT contextMenuRequested(event->globalPosition().toPoint());
        return;
    }
    ClosableButton::mousePressEvent(event);
}

void EditorTabButton::contextMenuEvent(QContextMenuEvent *event)
{
    // The mouse opens the menu on the press; this is the keyboard's way.
    if (event->reason() == QContextMenuEvent::Keyboard)
        Q_EMIT contextMenuRequested(mapToGlobal(rect().center()));
    event->accept();
}

void EditorTabButton::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hovered = underMouse();
    if (m_active)
        painter.fillRect(rect(), colors.bgPrimary.color);
    else if (hovered)
        painter.fillRect(rect(), colors.bgHover.color);
    // A 1 px divider on the right edge, inset 10 px at the top and the bottom.
    painter.fillRect(QRect(width() - 1, 10, 1, height() - 20), colors.border.color);
    if (m_active)
        painter.fillRect(QRect(0, height() - 2, width() - 1, 2), colors.accent.color);

    painter.setFont(m_look.font(TEXT_STEP, m_active ? QFont::Medium : QFont::Normal));
    painter.setPen(m_active ? colors.text.color : colors.textSecondary.color);
    // The rectangle is 2 px wider than the elision limit, so a name already cut to 200 px is not
    // clipped a second time.
    painter.drawText(QRect(PADDING, 0, MAX_NAME_WIDTH + 2, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shownName());

    if (hovered || hasFocus()) {
        const QRect mark = closeMarkRect();
        // Only the part under the pointer gets the backdrop and the full text colour; focus alone
        // shows the mark dimmed.
        if (pointerOnCloseMark()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.bgTertiary.color);
            painter.drawRoundedRect(QRectF(mark), 4, 4);
        }
        paintGlyph(painter, Glyph::Close, QRectF(mark).adjusted(3, 3, -3, -3),
                   pointerOnCloseMark() ? colors.text.color : colors.textSecondary.color);
    }
}

} // namespace brivane::client
