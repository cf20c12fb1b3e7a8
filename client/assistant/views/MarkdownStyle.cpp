/*
 * Builds the rich-text style sheet for rendered Markdown from the theme colours, the font size and
 * a monospace family. css turns each colour into text the rich-text engine reads. The values are
 * then filled into one template through numbered placeholders. A class that the HTML writer emits
 * is themed only if it has a rule here.
 */
#include "views/MarkdownStyle.h"

#include "theme/FontFamilies.h"
#include "theme/ThemePalettes.h"

namespace brivane::client {

namespace {

// Rich text reads "rgba(r, g, b, a)" with a in 0..1 but not Qt's "#aarrggbb".
QString css(const QColor &color)
{
    // Opaque colours use #rrggbb; otherwise alpha goes out with three decimals, so alpha 0x22 (34)
    // gives 0.133.
    if (color.alpha() == 255)
        return color.name();
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

} // namespace

QString markdownStyleSheet(const ThemeColors &colors, bool userText, int fontSize,
                           const QString &monospaceFamily)
{
    const QString text = css(colors.text.color);
    const QString secondary = css(colors.textSecondary.color);
    const QString accent = css(colors.accent.color);
    // A faint accent tint, used as the background of a quote's body.
    const QString accentFaint = css(colors.accent.withOpacity(0x14));
    // The user's bubble already sits on an accent tint: its chips take the raised background instead.
    const QString chip = userText ? css(colors.bgTertiary.color) : css(colors.accent.withOpacity(0x22));
    const QString border = css(colors.border.color);
    // Each arg fills the lowest placeholder still open. %2 is the size; headings get size +4 and
    // +2, and code gets size −1 but never below 10. With 14 that gives h2 18, h3 16, h4 14 and
    // code 13.
    return QStringLiteral(
               "body { color: %1; font-size: %2px; }"
               "p { margin-top: 0px; margin-bottom: 8px; line-height: 145%; }"
               "p.item { margin-bottom: 4px; }"
               "span.item { color: %1; }"
               "p.raw { color: %3; }"
               "h2 { font-size: %4px; font-weight: 650; margin-top: 6px; margin-bottom: 8px; }"
               "h3 { font-size: %5px; font-weight: 650; margin-top: 4px; margin-bottom: 6px; }"
               "h4 { font-size: %2px; font-weight: 650; margin-top: 4px; margin-bottom: 6px; }"
               ".bar { color: %6; }"
               ".em { font-weight: 600; color: %3; }"
               "b { font-weight: 650; }"
               "li { margin-bottom: 3px; }"
               "li.dot { color: %6; }"
               "li.dot span.item, li.dot p.item { color: %1; }"
               ".task { color: %6; }"
               "ul { margin-left: 0px; -qt-list-indent: 1; }"
               "ol { margin-left: 0px; -qt-list-indent: 1; }"
               ".chip { color: %6; background-color: %7; font-family: %8; font-size: %9px; }"
               "pre.code { font-family: %8; font-size: %9px; color: %1; }"
               "a { color: %6; text-decoration: underline; }"
               "table.quote { margin-top: 2px; margin-bottom: 8px; }"
               "td.quoteBar { background-color: %6; }"
               "td.quoteBody { background-color: %10; color: %3; }"
               "table.grid { border-color: %11; border-width: 1px; border-style: solid; margin-bottom: 8px; }"
               "table.grid th, table.grid td { border-color: %11; border-width: 1px; border-style: solid; }"
               "th { font-weight: 650; text-align: left; }"
               "hr { color: %11; }")
        .arg(text)
        .arg(fontSize)
        .arg(secondary)
        .arg(fontSize + 4)
        .arg(fontSize + 2)
        .arg(accent, chip, cssFontFamily(monospaceFamily))
        .arg(qMax(10, fontSize - 1))
        .arg(accentFaint, border);
}

} // namespace brivane::client
