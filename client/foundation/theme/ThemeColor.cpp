/*
 * Turns palette text into a ThemeColor and gives the colour back in the forms a Qt style sheet
 * accepts. A leading '#' selects hex parsing, and any other text goes to parseRgbFunction.
 */
#include "theme/ThemeColor.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace brivane::client {

namespace {

QColor parseRgbFunction(const QString &css)
{
    // The pattern is anchored, so trailing text fails. Either keyword accepts three or four
    // values, channels are one to three digits, and alpha is a non-negative decimal such as ".5".
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*(?:,\s*([0-9]*\.?[0-9]+)\s*)?\)\s*$)"));
    const QRegularExpressionMatch match = pattern.match(css);
    if (!match.hasMatch())
        return {};
    const int red = match.captured(1).toInt();
    const int green = match.captured(2).toInt();
    const int blue = match.captured(3).toInt();
    if (red > 255 || green > 255 || blue > 255)
        return {};
    QColor color(red, green, blue);
    if (match.hasCaptured(4)) {
        const double alpha = match.captured(4).toDouble();
        if (alpha > 1.0)
            return {};
        color.setAlphaF(float(alpha));
    }
    return color;
}

} // namespace

ThemeColor ThemeColor::fromCss(const QString &css)
{
    const QString trimmed = css.trimmed();
    QColor color;
    if (trimmed.startsWith(QLatin1Char('#'))) {
        // Only the CSS hex forms: QColor would read eight digits as #aarrggbb.
        if (trimmed.size() == 4 || trimmed.size() == 7)
            color = QColor(trimmed);
    } else {
        color = parseRgbFunction(trimmed);
    }
    // Keeps the caller's untrimmed text. color stays invalid when parsing failed.
    return ThemeColor{css, color};
}

QColor ThemeColor::withOpacity(int alpha) const
{
    QColor translucent = color;
    // Example: 300 becomes 255 and -5 becomes 0.
    translucent.setAlpha(std::clamp(alpha, 0, 255));
    return translucent;
}

QString ThemeColor::qss() const
{
    return color.alpha() == 255 ? color.name(QColor::HexRgb) : color.name(QColor::HexArgb);
}

} // namespace brivane::client
