/*
 * Clamps each coordinate into the range 0 to size minus 200. A click at x 900 in a 1000 px window
 * opens at x 800; in windows under 200 px, it opens at 0.
 */
#include "workbench/workarea/TabMenuPlacement.h"

#include <algorithm>

namespace brivane::client {

QPoint tabContextMenuPosition(QPoint pointer, QSize window)
{
    const int x = std::min(pointer.x(), window.width() - TAB_MENU_EDGE_ROOM);
    const int y = std::min(pointer.y(), window.height() - TAB_MENU_EDGE_ROOM);
    return {std::max(0, x), std::max(0, y)};
}

} // namespace brivane::client
