#pragma once

#include <QPoint>
#include <QSize>

namespace brivane::client {

// The tab context menu keeps this much room to the window's right and bottom edges, which is more than
// the menu needs: it always opens fully inside the window.
inline constexpr int TAB_MENU_EDGE_ROOM = 200;

// The menu's top-left corner for a right-click at a point of the window: at the pointer, moved left or
// up where it would come closer to an edge than TAB_MENU_EDGE_ROOM.
QPoint tabContextMenuPosition(QPoint pointer, QSize window);

} // namespace brivane::client
