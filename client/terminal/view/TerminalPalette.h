#pragma once

#include "model/TerminalStyle.h"

#include <QColor>

#include <array>

namespace brivane::client {

struct ThemeColors;

// The colours a terminal is painted with. Palette entries 16-255 are the fixed xterm colour cube and
// grey ramp; 24-bit colours are used as they come.
struct TerminalPalette
{
    QColor foreground {0xd4, 0xd4, 0xd4};
    QColor background {0x1e, 0x1e, 0x1e};
    QColor cursor {0x2f, 0x9f, 0xd7};
    QColor cursorText {0x1e, 0x1e, 0x1e}; // the character under a block cursor
    QColor selection {0x2f, 0x9f, 0xd7, 0x50}; // drawn over the cells, so usually translucent
    QColor selectionText; // invalid: selected text keeps its colour
    QColor searchMatch {0xea, 0xb3, 0x08, 0x60};
    QColor searchCurrent {0xf9, 0x73, 0x16, 0xb0};
    std::array<QColor, 16> ansi {
        QColor(0x00, 0x00, 0x00), QColor(0xcd, 0x31, 0x31), QColor(0x0d, 0xbc, 0x79),
        QColor(0xe5, 0xe5, 0x10), QColor(0x24, 0x72, 0xc8), QColor(0xbc, 0x3f, 0xbc),
        QColor(0x11, 0xa8, 0xcd), QColor(0xe5, 0xe5, 0xe5), QColor(0x66, 0x66, 0x66),
        QColor(0xf1, 0x4c, 0x4c), QColor(0x23, 0xd1, 0x8b), QColor(0xf5, 0xf5, 0x43),
        QColor(0x3b, 0x8e, 0xea), QColor(0xd6, 0x70, 0xd6), QColor(0x29, 0xb8, 0xdb),
        QColor(0xff, 0xff, 0xff),
    };

    // The workbench's terminal colours for a theme.
    static TerminalPalette fromTheme(const ThemeColors &theme);

    QColor resolve(TerminalColor color, bool isForeground) const;
};

} // namespace brivane::client
