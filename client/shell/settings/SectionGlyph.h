#pragma once

#include "settings/SettingsSection.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace brivane::client {

// The icon of a section entry, in the workbench's line style: a globe for the language, a palette, a
// terminal, a shield and an "i" in a circle.
void paintSectionGlyph(QPainter &painter, SettingsSection section, const QRectF &square, const QColor &color);

} // namespace brivane::client
