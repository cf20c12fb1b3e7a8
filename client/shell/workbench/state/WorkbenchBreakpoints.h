#pragma once

#include <QWidget>

namespace brivane::client {

// Window widths at which the workbench changes. Every width here is the window's.
inline constexpr int COMPACT_LAYOUT_MAX_WIDTH = 767; // at or below: the compact layout's place
inline constexpr int TOP_BAR_FULL_MIN_WIDTH = 1024; // connection chip and account menu
inline constexpr int WIDE_LABELS_MIN_WIDTH = 1280; // account name, split button labels

// The one switch point between the workbench and the compact layout.
inline bool usesCompactLayout(int windowWidth)
{
    return windowWidth <= COMPACT_LAYOUT_MAX_WIDTH;
}

inline int windowWidthOf(const QWidget *widget)
{
    return widget->window()->width();
}

} // namespace brivane::client
