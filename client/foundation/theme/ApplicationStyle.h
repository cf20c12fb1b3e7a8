#pragma once

#include <QProxyStyle>

namespace brivane::client {

// Fusion with check boxes, radio buttons, combo boxes and spin boxes drawn flat from the palette: fields in
// Base with an edge in Mid (Highlight when focused, BrightText when the widget's "invalid" property is set),
// checked marks in Highlight and HighlightedText. A style sheet cannot draw these marks without image files,
// and Fusion's own indicators vanish against the dark palettes.
class ApplicationStyle : public QProxyStyle
{
    Q_OBJECT
public:
    ApplicationStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl subControl,
                         const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contentsSize,
                           const QWidget *widget = nullptr) const override;
};

} // namespace brivane::client
