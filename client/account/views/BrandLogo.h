#pragma once

#include <QPixmap>

namespace brivane::client {

// The product logo from the embedded files, scaled to a square of `size` logical pixels for a device
// pixel ratio. A null pixmap when the logo is missing from the build.
QPixmap brandLogo(int size, qreal devicePixelRatio = 1.0);

} // namespace brivane::client
