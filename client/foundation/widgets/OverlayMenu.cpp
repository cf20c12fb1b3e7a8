/*
 * Builds an in-window pop-up menu from MenuRow buttons, free-standing widgets and separators
 * stacked in a vertical layout. popupAt sizes and shows the frame and installs an application-wide
 * event filter. That filter dismisses the menu on a mouse press outside it and its anchor, on
 * Escape, or when the parent window resizes. dismiss removes the filter, hides the frame and emits
 * closed(), and the open flag keeps install and removal paired. Rows close the menu before running
 * their action.
 */
#include "widgets/OverlayMenu.h"

#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace brivane::client {

namespace {

constexpr int ROW_HEIGHT = 32;
constexpr int MARK_SIZE = 20;
constexpr int ROW_PADDING = 10;
constexpr int ICON_SIZE = 16;

} // namespace

MenuRow::MenuRow(const WorkbenchLook &look, const QString &text, std::optional<Glyph> glyph, int fontStep,
                 QWidget *parent)
    : ClosableButton(parent), m_look(look), m_glyph(glyph), m_fontStep(fontStep)
{
    setText(text);
    setAccessibleName(text);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void MenuRow::setAccented(bool accented)
{
    m_accented = accented;
    update();
}

void MenuRow::setClosable(bool closable)
{
    m_closable = closable;
    updateGeometry();
    update();
}

QRect MenuRow::closeMarkRect() const
{
    if (!m_closable)
        return {};
    // The mark sits 5 px from the right edge, centred vertically: a row 200 wide gives a 20-px
    // square at x = 175.
    return QRect(width() - ROW_PADDING / 2 - MARK_SIZE, (height() - MARK_SIZE) / 2, MARK_SIZE, MARK_SIZE);
}

QSize MenuRow::sizeHint() const
{
    const QFontMetrics metrics(m_look.font(m_fontStep));
    // The width adds padding on both sides and the text, then 26 for an icon and its gap, and 28
    // for a close mark and its gap.
    int width = ROW_PADDING * 2 + metrics.horizontalAdvance(text());
    if (m_glyph)
        width += ICON_SIZE + 10;
    if (m_closable)
        width += MARK_SIZE + 8;
    return {width, ROW_HEIGHT};
}

void MenuRow::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Keyboard focus counts as hover, so tabbing through rows shows the same highlight.
    const bool hovered = underMouse() || hasFocus();
    if (hovered || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? colors.bgTertiary.color : colors.bgHover.color);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const QColor ink = m_accented ? colors.accent.color : colors.text.color;
    int left = ROW_PADDING;
    if (m_glyph) {
        paintGlyph(painter, *m_glyph, QRectF(left, (height() - ICON_SIZE) / 2.0, ICON_SIZE, ICON_SIZE),
                   m_accented ? colors.accent.color : colors.textSecondary.color);
        left += ICON_SIZE + 10;
    }
    const QRect mark = closeMarkRect();
    // Text stops 6 px before the close mark, or at the right padding when there is none.
    const int right = mark.isEmpty() ? width() - ROW_PADDING : mark.left() - 6;
    painter.setFont(m_look.font(m_fontStep, m_accented ? QFont::Medium : QFont::Normal));
    painter.setPen(ink);
    // The eliding width is held at zero or above for rows narrower than their padding.
    const QString shown = painter.fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, right - left));
    painter.drawText(QRect(left, 0, right - left, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);

    if (!mark.isEmpty()) {
        // The close mark gets its own backdrop only while the pointer is over it, and its glyph is
        // inset 3 px on each side.
        if (pointerOnCloseMark()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.bgTertiary.color);
            painter.drawRoundedRect(QRectF(mark), 4, 4);
        }
        paintGlyph(painter, Glyph::Close, QRectF(mark).adjusted(3, 3, -3, -3),
                   pointerOnCloseMark() ? colors.text.color : colors.textDim.color);
    }
}

OverlayMenu::OverlayMenu(const WorkbenchLook &look, QWidget *window)
    : QFrame(window), m_look(look), m_rows(new QVBoxLayout(this))
{
    hide();
    setAttribute(Qt::WA_StyledBackground, false);
    m_rows->setContentsMargins(6, 6, 6, 6);
    m_rows->setSpacing(1);
    // SetFixedSize pins the frame to the layout's size hint, so adjustSize in popupAt fits all
    // rows.
    m_rows->setSizeConstraint(QLayout::SetFixedSize);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(28);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 90));
    setGraphicsEffect(shadow);
    // The frame redraws its background and separators when the look changes.
    connect(&look, &WorkbenchLook::changed, this, qOverload<>(&QWidget::update));
}

OverlayMenu::~OverlayMenu()
{
    // An open menu still has its application-wide filter installed, so it is removed here.
    if (m_open)
        qApp->removeEventFilter(this);
}

void OverlayMenu::addWidget(QWidget *widget)
{
    m_rows->addWidget(widget);
}

void OverlayMenu::addSeparator()
{
    auto *line = new QWidget(this);
    line->setFixedHeight(9);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->setObjectName(QStringLiteral("menuSeparator"));
    m_rows->addWidget(line);
}

MenuRow *OverlayMenu::addItem(const QString &text, std::optional<Glyph> glyph, int fontStep,
                              std::function<void()> action)
{
    auto *row = new MenuRow(m_look, text, glyph, fontStep, this);
    // The minimum width is copied at creation, so a later setMinimumRowWidth does not widen this
    // row.
    row->setMinimumWidth(m_minimumRowWidth);
    connect(row, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        // Dismissing first hides the menu and emits closed() before the action runs; an empty
        // action is skipped.
        dismiss();
        if (action)
            action();
    });
    m_rows->addWidget(row);
    return row;
}

void OverlayMenu::popupAt(QPoint windowPosition)
{
    // adjustSize before move gives the frame its fitted size, and raise puts it above sibling
    // widgets in the window.
    adjustSize();
    move(windowPosition);
    raise();
    show();
    // The guard keeps a second popupAt while open from installing the filter twice; the menu is
    // only moved.
    if (!m_open) {
        m_open = true;
        qApp->installEventFilter(this);
    }
}

void OverlayMenu::dismiss()
{
    // The early return makes repeated calls emit closed() only once per opening.
    if (!m_open)
        return;
    m_open = false;
    qApp->removeEventFilter(this);
    hide();
    Q_EMIT closed();
}

bool OverlayMenu::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Only widget targets are tested, since the ancestry checks need a QWidget.
        if (!watched->isWidgetType())
            break;
        auto *target = static_cast<QWidget *>(watched);
        const bool inside = target == this || isAncestorOf(target);
        // m_anchor is a QPointer, so a destroyed anchor reads as null and presses are judged only
        // against the menu.
        const bool onAnchor = m_anchor && (target == m_anchor || m_anchor->isAncestorOf(target));
        if (!inside && !onAnchor)
            dismiss();
        break;
    }
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            dismiss();
            // Escape is consumed, so while the menu is open it closes the menu and does not reach
            // the focused widget.
            return true;
        }
        break;
    case QEvent::Resize:
        // The parent is the window passed to the constructor; after it resizes, the menu's
        // position would be stale.
        if (watched == parentWidget())
            dismiss();
        break;
    default:
        break;
    }
    // Mouse presses are never consumed, so the click still reaches its target after the menu
    // closes.
    return false;
}

void OverlayMenu::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.border.color, 1));
    painter.setBrush(colors.bgSecondary.color);
    // The half-pixel inset puts the 1-px border on whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    // Separators: a line across the middle of each spacer.
    painter.setPen(QPen(colors.border.color, 1));
    for (const QWidget *child :
         findChildren<QWidget *>(QStringLiteral("menuSeparator"), Qt::FindDirectChildrenOnly)) {
        // Separators are 9 px tall, so the line falls on their middle pixel row; the extra 0.5
        // centres the 1-px pen on it.
        const qreal y = child->geometry().center().y() + 0.5;
        painter.drawLine(QPointF(child->x() + 4, y), QPointF(child->geometry().right() - 4, y));
    }
}

} // namespace brivane::client
