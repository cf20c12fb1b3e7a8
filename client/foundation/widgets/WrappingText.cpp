/*
 * Draws plain text wrapped to the widget's width and reports the height it needs for a given
 * width. heightForWidth and paintEvent each build a fresh QTextLayout through layOut, so the
 * measured height and the painted lines follow the same wrapping rules.
 */
#include "widgets/WrappingText.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace brivane::client {

namespace {

// Lays the text out in lines of the given width and returns the height it takes.
qreal layOut(QTextLayout &layout, qreal width)
{
    QTextOption option;
    // Words longer than the width are broken anywhere instead of overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

} // namespace

WrappingText::WrappingText(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void WrappingText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void WrappingText::setColor(const QColor &color)
{
    m_color = color;
    update();
}

int WrappingText::heightForWidth(int width) const
{
    if (m_text.isEmpty())
        return 0;
    QTextLayout layout(m_text, font());
    // The width is held at 1 or more and the summed line heights are rounded up, so 37.2 px of
    // lines reports 38.
    return int(std::ceil(layOut(layout, std::max(1, width))));
}

QSize WrappingText::sizeHint() const
{
    // The preferred width is about thirty average characters.
    const int width = std::max(fontMetrics().averageCharWidth() * 30, 1);
    return {width, heightForWidth(width)};
}

QSize WrappingText::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth() * 4, fontMetrics().height()};
}

void WrappingText::paintEvent(QPaintEvent *)
{
    QTextLayout layout(m_text, font());
    layOut(layout, width());
    QPainter painter(this);
    // Without a valid colour set, the text uses the palette's window-text colour.
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    layout.draw(&painter, QPointF(0, 0));
}

void WrappingText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace brivane::client
