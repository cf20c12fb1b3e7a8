/*
 * Animates a busy indicator as the icon of the button that parents it. start sets the colour and
 * icon size, resets the angle and paints the first frame. An 80 ms timer then turns the arc and
 * repaints, while stop halts the timer and clears the icon.
 */
#include "editor/ButtonSpinner.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace brivane::client {
namespace {

constexpr int FRAME_MS = 80;
constexpr int STEP_DEGREES = 30;
constexpr int SIZE = 14;
constexpr qreal PIXEL_RATIO = 2.0;

} // namespace

ButtonSpinner::ButtonSpinner(QAbstractButton &button)
    : QObject(&button), m_button(button), m_timer(new QTimer(this))
{
    m_timer->setInterval(FRAME_MS);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // A full turn takes 360 / 30 = 12 frames, or 960 ms.
        m_angle = (m_angle + STEP_DEGREES) % 360;
        paintFrame();
    });
}

void ButtonSpinner::start(const QColor &color)
{
    m_color = color;
    m_angle = 0;
    m_button.setIconSize(QSize(SIZE, SIZE));
    paintFrame();
    m_timer->start();
}

void ButtonSpinner::stop()
{
    m_timer->stop();
    m_button.setIcon(QIcon());
}

bool ButtonSpinner::running() const
{
    return m_timer->isActive();
}

void ButtonSpinner::paintFrame()
{
    // At a pixel ratio of 2.0 the pixmap is 28×28 device pixels but draws as 14×14 logical pixels,
    // so it stays sharp on high-density screens.
    QPixmap frame(QSize(SIZE, SIZE) * PIXEL_RATIO);
    frame.setDevicePixelRatio(PIXEL_RATIO);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1.5 px inset keeps the 2 px pen inside the 14 px box.
    const QRectF ring(1.5, 1.5, SIZE - 3, SIZE - 3);
    QColor faint = m_color;
    faint.setAlphaF(0.25);
    painter.setPen(QPen(faint, 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(m_color, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise; the arc turns clockwise.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
    painter.end();
    m_button.setIcon(QIcon(frame));
}

} // namespace brivane::client
