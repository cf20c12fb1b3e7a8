/*
 * Paints a check box as a switch: a pill-shaped track that is filled with the accent colour when
 * checked and the border colour when not, a round knob at the right or left end, and an accent
 * ring while it has focus. It repaints on every look change, and the whole widget area counts as
 * the click target.
 */
#include "editor/SwitchToggle.h"

#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QPainter>

namespace brivane::client {
namespace {

// The track is 38 by 22 px. sizeHint adds 2 px on each side so the focus ring, drawn 1.5 px
// outside the track, stays inside the widget.
constexpr int TRACK_WIDTH = 38;
constexpr int TRACK_HEIGHT = 22;
constexpr int KNOB_INSET = 3;

} // namespace

SwitchToggle::SwitchToggle(const WorkbenchLook &look, QWidget *parent) : QCheckBox(parent), m_look(look)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&look, &WorkbenchLook::changed, this, qOverload<>(&QWidget::update));
}

QSize SwitchToggle::sizeHint() const
{
    return {TRACK_WIDTH + 4, TRACK_HEIGHT + 4};
}

bool SwitchToggle::hitButton(const QPoint &position) const
{
    // The whole rectangle is clickable, including the 2 px margin around the track.
    return rect().contains(position);
}

void SwitchToggle::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The track starts at x = 2 and is centred vertically. At the hinted height of 26 its top is
    // (26 - 22) / 2 = 2.
    const QRectF track(2, (height() - TRACK_HEIGHT) / 2.0, TRACK_WIDTH, TRACK_HEIGHT);
    const bool on = isChecked();
    QColor fill = on ? colors.accent.color : colors.border.color;
    // A disabled switch keeps its on or off colour at half opacity.
    if (!isEnabled())
        fill.setAlphaF(0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // The half-pixel inset keeps the antialiased edge inside the track. A radius of half the
    // height, 11, makes both ends fully round.
    painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), TRACK_HEIGHT / 2.0, TRACK_HEIGHT / 2.0);

    // knob = 22 - 2 * 3 = 16. When on, left = 40 - 3 - 16 = 21; when off, left = 2 + 3 = 5. Either
    // way there is a 3 px gap to the track's end.
    const qreal knob = TRACK_HEIGHT - 2 * KNOB_INSET;
    const qreal left = on ? track.right() - KNOB_INSET - knob : track.left() + KNOB_INSET;
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? QColor(Qt::white) : colors.textSecondary.color);
    painter.drawEllipse(QRectF(left, track.top() + KNOB_INSET, knob, knob));

    if (hasFocus()) {
        painter.setPen(QPen(colors.accent.color, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), TRACK_HEIGHT / 2.0 + 1.5,
                                TRACK_HEIGHT / 2.0 + 1.5);
    }
}

} // namespace brivane::client
