#pragma once

#include <QRect>
#include <QSize>

namespace brivane::client {

// The regions of the locked preview for a widget size. Regions that the width does not allow are empty.
struct PreviewRegions
{
    static constexpr int TOP_STRIP_HEIGHT = 44;
    static constexpr int RAIL_WIDTH = 48;
    static constexpr int LIST_WIDTH = 256;
    static constexpr int OPS_PANEL_WIDTH = 360;
    static constexpr int RAIL_MIN_WIDTH = 640;
    static constexpr int LIST_MIN_WIDTH = 768;
    static constexpr int OPS_PANEL_MIN_WIDTH = 1024;

    QRect topStrip;
    QRect rail;
    QRect list;
    QRect terminal; // the work area between the list and the panel; the mock terminal sits inside it
    QRect opsPanel;
};

PreviewRegions previewRegions(const QSize &size);

} // namespace brivane::client
