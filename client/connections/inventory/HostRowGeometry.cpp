/*
 * Lays out one host row as fixed offsets from its card, which is the row inset by 6 px at the
 * sides and 3 px at the top and bottom; compact rows place the same three lines lower and make
 * them taller.
 */
#include "inventory/HostRowGeometry.h"

namespace brivane::client {

HostRowGeometry HostRowGeometry::of(const QRect &row, bool compact)
{
    HostRowGeometry g;
    g.card = row.adjusted(6, 3, -6, -3);
    const int left = g.card.left() + 14;
    const int textLeft = left + 16;
    const int right = g.card.right() - 10;
    const int top = g.card.top();
    // Line tops and heights; the compact rows spread the same lines over more room.
    const int lines[3][2] = {{compact ? 14 : 7, compact ? 26 : 20},
                             {compact ? 48 : 29, compact ? 22 : 17},
                             {compact ? 80 : 48, compact ? 24 : 20}};
    // For a 78 px row the card is 72 px high, and the lines run from the card's top +7 to +26, +29
    // to +45 and +48 to +67. For a 122 px compact row they run +14 to +39, +48 to +69 and +80 to
    // +103 on a 116 px card.
    g.firstLine =
        QRect(QPoint(textLeft, top + lines[0][0]), QPoint(right, top + lines[0][0] + lines[0][1] - 1));
    g.secondLine =
        QRect(QPoint(textLeft, top + lines[1][0]), QPoint(right, top + lines[1][0] + lines[1][1] - 1));
    g.thirdLine =
        QRect(QPoint(textLeft, top + lines[2][0]), QPoint(right, top + lines[2][0] + lines[2][1] - 1));
    const int dot = compact ? 12 : 10;
    // The dot is 10 px (12 px in compact rows), left of the text and vertically centred on the
    // first line.
    g.dot = QRect(left, g.firstLine.center().y() - dot / 2 + 1, dot, dot);
    // The action band covers the second and third lines and reaches 4 px further right than the
    // text lines.
    g.actions = QRect(QPoint(textLeft, g.secondLine.top()), QPoint(right + 4, g.thirdLine.bottom()));
    return g;
}

} // namespace brivane::client
