#pragma once

#include <QRect>

namespace brivane::client {

// Where the parts of one host row lie, for the painter and for the widgets laid over a row.
struct HostRowGeometry
{
    static constexpr int ROW_HEIGHT = 78;
    static constexpr int COMPACT_ROW_HEIGHT = 122;

    QRect card; // the row's rounded surface
    QRect dot; // status dot (or the spinner while the row is busy)
    QRect firstLine; // name and status chip
    QRect secondLine; // endpoint
    QRect thirdLine; // jump badge, "Group" and the group name
    QRect actions; // the band at the right of the second and third lines where the action bar sits

    static HostRowGeometry of(const QRect &row, bool compact);
    static int rowHeight(bool compact) { return compact ? COMPACT_ROW_HEIGHT : ROW_HEIGHT; }
};

} // namespace brivane::client
