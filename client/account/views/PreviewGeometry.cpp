/*
 * Cuts a widget size into the preview's regions: a top strip, then rail and list packed from the
 * left, the ops panel from the right, and the terminal in whatever width remains between them.
 */
#include "views/PreviewGeometry.h"

#include <algorithm>

namespace brivane::client {

PreviewRegions previewRegions(const QSize &size)
{
    using R = PreviewRegions;
    const int width = std::max(0, size.width());
    const int height = std::max(0, size.height());
    // A height under the strip's 44 pixels gives the strip all of it and leaves the body zero rows
    // tall.
    const int bodyTop = std::min(height, R::TOP_STRIP_HEIGHT);
    const int bodyHeight = height - bodyTop;

    PreviewRegions regions;
    regions.topStrip = QRect(0, 0, width, bodyTop);

    int left = 0;
    if (width >= R::RAIL_MIN_WIDTH) {
        regions.rail = QRect(left, bodyTop, R::RAIL_WIDTH, bodyHeight);
        left += R::RAIL_WIDTH;
    }
    if (width >= R::LIST_MIN_WIDTH) {
        regions.list = QRect(left, bodyTop, R::LIST_WIDTH, bodyHeight);
        left += R::LIST_WIDTH;
    }
    int right = width;
    if (width >= R::OPS_PANEL_MIN_WIDTH) {
        right -= R::OPS_PANEL_WIDTH;
        regions.opsPanel = QRect(right, bodyTop, R::OPS_PANEL_WIDTH, bodyHeight);
    }
    // At width 900 the rail and list take 304 pixels and there is no panel, so the terminal spans
    // 304 to 900 (596 wide). At 1100 the panel claims 740 to 1100 and the terminal is 436 wide.
    regions.terminal = QRect(left, bodyTop, std::max(0, right - left), bodyHeight);
    return regions;
}

} // namespace brivane::client
