/*
 * Draws check boxes, radio buttons, combo boxes and spin boxes by hand on top of Fusion, and
 * leaves every other element to Fusion. drawPrimitive and drawComplexControl pick out those
 * elements, save the painter, turn on antialiasing and hand off to the free drawing helpers, which
 * take their colours only from the option's palette and state. subControlRect and sizeFromContents
 * lay out the same geometry the helpers draw, sharing kComboArrowWidth and kSpinButtonWidth, so
 * clicks land on the chevrons that are painted.
 */
#include "theme/ApplicationStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace brivane::client {

namespace {

QRectF indicatorRect(const QStyleOption *option)
{
    // The largest square that fits, less one pixel, centred in the option rect: a 16 by 14 rect
    // gives a 13 by 13 square.
    const qreal side = std::min(option->rect.width(), option->rect.height()) - 1;
    QRectF rect(0, 0, side, side);
    rect.moveCenter(QRectF(option->rect).center());
    return rect;
}

// Disabled wins over hover and focus, so a disabled indicator never shows the Highlight edge.
QColor edgeColor(const QStyleOption *option)
{
    if (!(option->state & QStyle::State_Enabled))
        return option->palette.color(QPalette::Disabled, QPalette::Mid);
    if (option->state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
        return option->palette.color(QPalette::Highlight);
    return option->palette.color(QPalette::Mid);
}

void drawCheckBox(const QStyleOption *option, QPainter *painter)
{
    // The half-pixel inset puts the 1 px pen on pixel centres so the antialiased edge stays sharp.
    const QRectF rect = indicatorRect(option).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = option->state & QStyle::State_On;
    const bool partial = option->state & QStyle::State_NoChange;
    const bool enabled = option->state & QStyle::State_Enabled;
    const QColor highlight = option->palette.color(QPalette::Highlight);

    // A checked or partial box that is disabled is filled with Mid and edged with the disabled Mid
    // instead of Highlight.
    painter->setPen(QPen((on || partial) && enabled ? highlight : edgeColor(option), 1));
    painter->setBrush((on || partial) ? (enabled ? highlight : option->palette.color(QPalette::Mid))
                                      : option->palette.color(QPalette::Base));
    painter->drawRoundedRect(rect, 3, 3);

    const QColor mark = option->palette.color(QPalette::HighlightedText);
    // The mark thickens with the box: a 12 px box gives a 12/7 ≈ 1.71 px pen, and any box narrower
    // than 11.2 px keeps the 1.6 px minimum.
    painter->setPen(QPen(mark, std::max<qreal>(1.6, rect.width() / 7), Qt::SolidLine, Qt::RoundCap,
                         Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    const qreal w = rect.width();
    const QPointF origin = rect.topLeft();
    // Partial takes precedence over on, and both marks are placed in fractions of the width so
    // they scale with the indicator.
    if (partial) {
        painter->drawLine(origin + QPointF(w * 0.27, w * 0.5), origin + QPointF(w * 0.73, w * 0.5));
    } else if (on) {
        QPainterPath tick;
        tick.moveTo(origin + QPointF(w * 0.24, w * 0.52));
        tick.lineTo(origin + QPointF(w * 0.43, w * 0.7));
        tick.lineTo(origin + QPointF(w * 0.77, w * 0.32));
        painter->drawPath(tick);
    }
}

void drawRadioButton(const QStyleOption *option, QPainter *painter)
{
    const QRectF rect = indicatorRect(option).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = option->state & QStyle::State_On;
    const bool enabled = option->state & QStyle::State_Enabled;
    const QColor highlight = option->palette.color(QPalette::Highlight);

    painter->setPen(QPen(on && enabled ? highlight : edgeColor(option), 1));
    painter->setBrush(option->palette.color(QPalette::Base));
    painter->drawEllipse(rect);
    if (on) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(enabled ? highlight : option->palette.color(QPalette::Mid));
        // The dot is inset by 27% on each side, leaving 46% of the width: about 6 px across in a
        // 13 px circle.
        const qreal inset = rect.width() * 0.27;
        painter->drawEllipse(rect.adjusted(inset, inset, -inset, -inset));
    }
}

constexpr int kFieldRadius = 6;
constexpr int kComboArrowWidth = 26;
constexpr int kSpinButtonWidth = 22;

// The rounded field of combo and spin boxes, matching the line edits of the style sheet.
void drawField(const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget)
{
    const QPalette &palette = option->palette;
    const bool enabled = option->state & QStyle::State_Enabled;
    const bool focused = enabled && (option->state & QStyle::State_HasFocus);
    const bool hovered = enabled && (option->state & QStyle::State_MouseOver);
    // Read from the widget's dynamic property, so without a widget the field is never drawn as
    // invalid.
    const bool invalid = widget && widget->property("invalid").toBool();

    // The order decides the edge: invalid beats focus or an open popup (State_On), which beats
    // hover, which beats the plain Mid edge.
    QColor edge = palette.color(QPalette::Mid);
    if (invalid)
        edge = palette.color(QPalette::BrightText);
    else if (focused || (option->state & QStyle::State_On))
        edge = palette.color(QPalette::Highlight);
    else if (hovered)
        edge = palette.color(QPalette::PlaceholderText);
    // Focus doubles the edge except on an invalid field, which keeps a 1 px BrightText edge.
    const qreal edgeWidth = focused && !invalid ? 2.0 : 1.0;
    // Insetting by half the pen width keeps the whole stroke inside option->rect: a 2 px edge
    // moves each side in by 1 px.
    const QRectF frame = QRectF(option->rect).adjusted(edgeWidth / 2, edgeWidth / 2, -edgeWidth / 2,
                                                       -edgeWidth / 2);
    painter->setPen(QPen(edge, edgeWidth));
    painter->setBrush(palette.color(enabled ? QPalette::Base : QPalette::AlternateBase));
    painter->drawRoundedRect(frame, kFieldRadius, kFieldRadius);
}

// A small chevron pointing down (or up when flipped) around a centre.
void drawChevron(QPainter *painter, QPointF center, qreal halfWidth, bool up, const QColor &color)
{
    painter->setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    // Points down by default: both ends sit halfWidth/2 above the centre and the tip the same
    // distance below; up swaps the signs.
    const qreal rise = up ? -halfWidth / 2 : halfWidth / 2;
    QPainterPath chevron;
    chevron.moveTo(center + QPointF(-halfWidth, -rise));
    chevron.lineTo(center + QPointF(0, rise));
    chevron.lineTo(center + QPointF(halfWidth, -rise));
    painter->drawPath(chevron);
}

QColor markColor(const QStyleOption *option, bool enabled)
{
    return option->palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
}

void drawComboBox(const QStyleOptionComboBox *option, QPainter *painter, const QWidget *widget)
{
    drawField(option, painter, widget);
    if (option->subControls & QStyle::SC_ComboBoxArrow) {
        // Centres the chevron in the arrow area from subControlRect, which spans right - 25 to
        // right, so its middle is right - 12. The chevron flips up while the popup is open
        // (State_On).
        const QPointF center(option->rect.right() - kComboArrowWidth / 2.0 + 1,
                             QRectF(option->rect).center().y());
        drawChevron(painter, center, 4, option->state & QStyle::State_On,
                    markColor(option, option->state & QStyle::State_Enabled));
    }
}

void drawSpinBox(const QStyleOptionSpinBox *option, QPainter *painter, const QWidget *widget)
{
    drawField(option, painter, widget);
    const bool enabled = option->state & QStyle::State_Enabled;
    // Same centring as the combo arrow, for the 22 px button column. The two chevrons sit 4 px
    // above and below the middle, and each dims when its step is not allowed.
    const qreal x = option->rect.right() - kSpinButtonWidth / 2.0 + 1;
    const qreal middle = QRectF(option->rect).center().y();
    if (option->subControls & QStyle::SC_SpinBoxUp) {
        const bool can = enabled && (option->stepEnabled & QAbstractSpinBox::StepUpEnabled);
        drawChevron(painter, QPointF(x, middle - 4), 3.5, true, markColor(option, can));
    }
    if (option->subControls & QStyle::SC_SpinBoxDown) {
        const bool can = enabled && (option->stepEnabled & QAbstractSpinBox::StepDownEnabled);
        drawChevron(painter, QPointF(x, middle + 4), 3.5, false, markColor(option, can));
    }
}

} // namespace

ApplicationStyle::ApplicationStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void ApplicationStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    // Every element other than the two indicators goes to Fusion unchanged.
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // save and restore keep the antialiasing hint, pen and brush from leaking into whatever is
    // painted afterwards.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (element == PE_IndicatorCheckBox)
        drawCheckBox(option, painter);
    else
        drawRadioButton(option, painter);
    painter->restore();
}

void ApplicationStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                        QPainter *painter, const QWidget *widget) const
{
    const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
    const auto *spin = qstyleoption_cast<const QStyleOptionSpinBox *>(option);
    // qstyleoption_cast gives null when the option is not of the expected type, so a combo or spin
    // control without its matching option also goes to Fusion.
    if (!(control == CC_ComboBox && combo) && !(control == CC_SpinBox && spin)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (combo)
        drawComboBox(combo, painter, widget);
    else
        drawSpinBox(spin, painter, widget);
    painter->restore();
}

QRect ApplicationStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                                     SubControl subControl, const QWidget *widget) const
{
    const QRect rect = option->rect;
    if (control == CC_ComboBox) {
        switch (subControl) {
        case SC_ComboBoxFrame:
        case SC_ComboBoxListBoxPopup:
            return rect;
        case SC_ComboBoxEditField:
            // The edit field starts 9 px in and stops at the arrow column, leaving 2 px above and
            // below.
            return rect.adjusted(9, 2, -kComboArrowWidth, -2);
        case SC_ComboBoxArrow:
            return QRect(rect.right() - kComboArrowWidth + 1, rect.top(), kComboArrowWidth, rect.height());
        default:
            break;
        }
    }
    if (control == CC_SpinBox) {
        const int buttonLeft = rect.right() - kSpinButtonWidth + 1;
        // Up takes the top half and down the rest, so an odd height favours the down button: 25 px
        // gives 12 and 13.
        const int half = rect.height() / 2;
        switch (subControl) {
        case SC_SpinBoxFrame:
            return rect;
        case SC_SpinBoxEditField:
            return rect.adjusted(9, 2, -kSpinButtonWidth, -2);
        case SC_SpinBoxUp:
            return QRect(buttonLeft, rect.top(), kSpinButtonWidth, half);
        case SC_SpinBoxDown:
            return QRect(buttonLeft, rect.top() + half, kSpinButtonWidth, rect.height() - half);
        default:
            break;
        }
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

QSize ApplicationStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contentsSize,
                                       const QWidget *widget) const
{
    // Same height as a line edit of the style sheet: text, 5 px padding and a 1 px edge on each side.
    const int height = std::max(contentsSize.height(), option->fontMetrics.height()) + 12;
    // The width adds the 9 px left inset and the arrow or button column that subControlRect
    // removes, so the edit field gets exactly contentsSize.width().
    if (type == CT_ComboBox)
        return QSize(contentsSize.width() + 9 + kComboArrowWidth, height);
    if (type == CT_SpinBox)
        return QSize(contentsSize.width() + 9 + kSpinButtonWidth, height);
    return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
}

} // namespace brivane::client
