/*
 * Paints the rail beside a step: a dot with a translucent halo near the top and, when asked, a
 * line from below the dot down to the bottom edge. It is 18 pixels wide and stretches to the
 * step's height.
 */
#include "views/StepTimelineRail.h"

#include <QPainter>

namespace brivane::client {

namespace {

constexpr int kWidth = 18;
constexpr qreal kDot = 10;
constexpr qreal kDotTop = 5;

} // namespace

StepTimelineRail::StepTimelineRail(const QColor &dot, const QColor &line, bool withLine, QWidget *parent)
    : QWidget(parent), m_dot(dot), m_line(line), m_withLine(withLine)
{
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void StepTimelineRail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal centre = width() / 2.0;
    if (m_withLine) {
        painter.setPen(QPen(m_line, 1.5));
        // The dot's centre sits at y 10 and its halo reaches y 18, so the line starts right under
        // the halo.
        painter.drawLine(QPointF(centre, kDotTop + kDot + 3), QPointF(centre, height()));
    }
    painter.setPen(Qt::NoPen);
    QColor halo = m_dot;
    halo.setAlpha(0x40);
    painter.setBrush(halo);
    painter.drawEllipse(QPointF(centre, kDotTop + kDot / 2), kDot / 2 + 3, kDot / 2 + 3);
    painter.setBrush(m_dot);
    painter.drawEllipse(QPointF(centre, kDotTop + kDot / 2), kDot / 2, kDot / 2);
}

} // namespace brivane::client
