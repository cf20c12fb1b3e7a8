/*
 * Builds terminal colours from a workbench theme and turns a cell's colour reference into a
 * concrete QColor: fromTheme fills a palette once, and resolve is then asked per cell for its
 * foreground or its background.
 */
#include "view/TerminalPalette.h"

#include "theme/ThemePalettes.h"

namespace brivane::client {

TerminalPalette TerminalPalette::fromTheme(const ThemeColors &theme)
{
    TerminalPalette palette;
    palette.background = theme.bgPrimary.color;
    palette.foreground = theme.text.color;
    palette.cursor = theme.accent.color;
    palette.cursorText = theme.bgPrimary.color;
    palette.selection = theme.accent.withOpacity(0x50);
    palette.selectionText = QColor(0xff, 0xff, 0xff);
    const QColor magenta(0xc0, 0x84, 0xfc);
    const QColor cyan(0x22, 0xd3, 0xee);
    // Only entries 8 and 15 differ from their normal counterparts 0 and 7; the other bright
    // entries reuse the same theme colours as the normal ones.
    palette.ansi = {
        QColor(0, 0, 0),
        theme.red.color,
        theme.green.color,
        theme.yellow.color,
        theme.accent.color,
        magenta,
        cyan,
        theme.text.color,
        QColor(0x55, 0x55, 0x55),
        theme.red.color,
        theme.green.color,
        theme.yellow.color,
        theme.accent.color,
        magenta,
        cyan,
        QColor(0xff, 0xff, 0xff),
    };
    return palette;
}

QColor TerminalPalette::resolve(TerminalColor color, bool isForeground) const
{
    switch (color.kind()) {
    case TerminalColor::Default:
        return isForeground ? foreground : background;
    case TerminalColor::Indexed:
        // Indices below 16 come from the theme-adjustable ansi table; higher indices are taken
        // from paletteRgb instead.
        return color.index() < 16 ? ansi[color.index()] : QColor::fromRgb(paletteRgb(color.index()));
    case TerminalColor::Rgb:
        return QColor::fromRgb(color.rgbValue());
    }
    // Reached only if kind() returns a value outside the three handled cases.
    return foreground;
}

} // namespace brivane::client
