/*
 * Draws the top bar's connection chip. It is a rounded box with a status dot, a soft halo when
 * connected, and the connection name elided to fit. sizeHint() reserves room for the name up to
 * MAX_NAME_WIDTH, and paintEvent() elides against the width the layout actually gives. A change of
 * look, such as a new font size, triggers a new size request and a repaint.
 */
#include "workbench/topbar/ConnectionChip.h"

#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace brivane::client {

namespace {

constexpr int HEIGHT = 26;
constexpr int DOT = 7;
constexpr int PADDING = 10;
constexpr int GAP = 7;
constexpr int CHIP_TEXT_STEP = -2;

} // namespace

ConnectionChip::ConnectionChip(const WorkbenchLook &look, QWidget *parent) : QWidget(parent), m_look(look)
{
    // Fixed in both directions, so the chip takes exactly its hinted size and does not stretch in
    // the row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&look, &WorkbenchLook::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void ConnectionChip::setConnection(const QString &name, bool connected)
{
    // Skipping identical updates avoids needless relayouts when the store reports unrelated
    // changes.
    if (name == m_name && connected == m_connected)
        return;
    m_name = name;
    m_connected = connected;
    setAccessibleName(name);
    updateGeometry();
    update();
}

QSize ConnectionChip::sizeHint() const
{
    const QFontMetrics metrics(m_look.font(CHIP_TEXT_STEP, QFont::Medium));
    // Long names are capped. A name 250 px wide gives 10 + 7 + 7 + 180 + 10 + 2 = 216 px in total.
    const int text = std::min(MAX_NAME_WIDTH, metrics.horizontalAdvance(m_name));
    return {PADDING + DOT + GAP + text + PADDING + 2, HEIGHT};
}

void ConnectionChip::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 26 px box is centred vertically in whatever height the chip gets. The half-pixel inset
    // keeps the 1 px border crisp.
    const QRectF box = QRectF(0, (height() - HEIGHT) / 2.0, width(), HEIGHT).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colors.border.color, 1));
    painter.setBrush(colors.bgTertiary.color);
    painter.drawRoundedRect(box, HEIGHT / 2.0, HEIGHT / 2.0);

    const QColor dot = m_connected ? colors.green.color : colors.textDim.color;
    const QPointF centre(PADDING + DOT / 2.0, box.center().y());
    // The halo radius is 3.5 + 2.5 = 6 px at alpha 60, drawn under the dot only when connected.
    if (m_connected) {
        QColor halo = dot;
        halo.setAlpha(60);
        painter.setPen(Qt::NoPen);
        painter.setBrush(halo);
        painter.drawEllipse(centre, DOT / 2.0 + 2.5, DOT / 2.0 + 2.5);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(centre, DOT / 2.0, DOT / 2.0);

    painter.setFont(m_look.font(CHIP_TEXT_STEP, QFont::Medium));
    painter.setPen(colors.text.color);
    const int left = PADDING + DOT + GAP;
    // At the 216 px width above, 182 px remain for the text. A 250 px name is therefore cut with
    // an ellipsis.
    const int available = width() - left - PADDING;
    painter.drawText(QRect(left, 0, available, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_name, Qt::ElideRight, available));
}

} // namespace brivane::client
