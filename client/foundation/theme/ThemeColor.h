#pragma once

#include <QColor>
#include <QString>

namespace brivane::client {

// One colour of a palette: the text exactly as the palette writes it ("#2f9fd7",
// "rgba(47,159,215,0.13)") and the colour it stands for.
struct ThemeColor
{
    QString css;
    QColor color;

    // Reads "#rrggbb", "#rgb" or "rgb(r,g,b)" / "rgba(r,g,b,a)" with a in 0..1; anything else gives an
    // invalid colour.
    static ThemeColor fromCss(const QString &css);

    // The colour with an opacity of 0..255, for translucent variants such as an error box tinted with
    // red at 0x18.
    QColor withOpacity(int alpha) const;

    // The form a Qt style sheet reads: "#rrggbb", or "#aarrggbb" for translucent colours (Qt reads eight
    // hex digits with the alpha first, so the CSS text of a translucent colour must not be used there).
    QString qss() const;
};

} // namespace brivane::client
