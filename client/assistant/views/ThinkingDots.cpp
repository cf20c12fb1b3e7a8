/*
 * Paints three pulsing dots and a label, and repaints every 50 ms while visible. Showing restarts
 * both the elapsed clock and the frame timer; hiding stops the timer. Each paint derives every
 * dot's opacity, size and lift from the clock through dotStrength.
 */
#include "views/ThinkingDots.h"

#include <QPainter>

#include <cmath>

namespace brivane::client {

namespace {

constexpr int kDot = 6;
constexpr int kGap = 5;

} // namespace

ThinkingDots::ThinkingDots(const QString &label, const QColor &dots, const QColor &text, QWidget *parent)
    : QWidget(parent), m_label(label), m_dots(dots), m_text(text)
{
    setObjectName(QStringLiteral("thinkingDots"));
    setAccessibleName(label);
    m_frame.setInterval(50);
    connect(&m_frame, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

// A pulse fills the first 40% of each dot's cycle, rising and falling; between pulses the dot rests dim.
qreal ThinkingDots::dotStrength(int index, qint64 elapsedMs)
{
    // Dot i starts kStaggerMs × i later; before that it stays at rest.
    const qint64 local = elapsedMs - qint64(index) * kStaggerMs;
    if (local < 0)
        return 0;
    const qreal phase = qreal(local % kCycleMs) / kCycleMs;
    if (phase >= 0.4)
        return 0;
    // For example, dot 1 at 430 ms has local 280 and phase 0.2; 0.2 / 0.4 = 0.5 and sin(0.5π) = 1,
    // so the dot is at its peak.
    return std::sin(phase / 0.4 * M_PI);
}

QSize ThinkingDots::sizeHint() const
{
    const int dots = 3 * kDot + 2 * kGap;
    return {dots + 8 + fontMetrics().horizontalAdvance(m_label), qMax(fontMetrics().height(), kDot * 2)};
}

void ThinkingDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Before the first show the clock is invalid, so elapsed is 0 and every dot rests.
    const qint64 elapsed = m_clock.isValid() ? m_clock.elapsed() : 0;
    const qreal middle = height() / 2.0;
    for (int i = 0; i < 3; ++i) {
        const qreal strength = dotStrength(i, elapsed);
        QColor color = m_dots;
        // Opacity runs from 0.3 at rest to 1.0 at the peak. The radius grows from 2.4 to 3 px, and
        // the dot rises by up to 2 px.
        color.setAlphaF(0.3 + 0.7 * strength);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const qreal radius = kDot / 2.0 * (0.8 + 0.2 * strength);
        painter.drawEllipse(QPointF(kDot / 2.0 + i * (kDot + kGap), middle - 2 * strength), radius, radius);
    }
    painter.setPen(m_text);
    // The label starts 8 px after the dots, at x = 3·6 + 2·5 + 8 = 36, which matches the width in
    // sizeHint.
    painter.drawText(QRect(3 * kDot + 2 * kGap + 8, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                     m_label);
}

void ThinkingDots::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_clock.start();
    m_frame.start();
}

void ThinkingDots::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_frame.stop();
}

} // namespace brivane::client
