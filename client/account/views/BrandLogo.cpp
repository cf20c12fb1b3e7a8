/*
 * Decodes the embedded PNG logo once and hands out copies scaled to a square of device pixels for
 * a requested logical size and pixel ratio.
 */
#include "views/BrandLogo.h"

#include "assets/AssetTable.h"

#include <QImage>

#include <cmath>

namespace brivane::client {

namespace {

const QImage &logoImage()
{
    // The function-local static decodes the asset on the first call only; if the asset is missing,
    // the null image it leaves is what every later call gets.
    static const QImage image = [] {
        const auto bytes = host::AssetTable::builtIn().read("/logo.png");
        return bytes ? QImage::fromData(*bytes, "PNG") : QImage();
    }();
    return image;
}

} // namespace

QPixmap brandLogo(int size, qreal devicePixelRatio)
{
    const QImage &image = logoImage();
    if (image.isNull() || size <= 0)
        return {};
    // Logical size becomes device pixels: size 22 at ratio 1.5 gives 33, and setting the ratio
    // back on the pixmap makes it paint at 22 logical pixels.
    const int pixels = int(std::lround(size * devicePixelRatio));
    QPixmap pixmap = QPixmap::fromImage(
        image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace brivane::client
