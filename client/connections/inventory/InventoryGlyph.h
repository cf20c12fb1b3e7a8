#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace brivane::client {

// The host inventory's line icons, drawn on the same 24-unit grid as the workbench's own.
enum class InventoryGlyph {
    Plus,
    ImportFile, // an arrow down into a tray
    SshConfig, // a page with a prompt on it
    ExportFile, // an arrow up out of a tray
    Refresh,
    Edit, // a pencil
    Trash,
    Eye,
    EyeOff,
    Tag,
    Connect, // a plug
    Disconnect, // a plug pulled apart
    Check,
    Close,
};

// Rotated by `degrees` about the square's centre (the refresh spinner).
void paintInventoryGlyph(QPainter &painter, InventoryGlyph glyph, const QRectF &square, const QColor &color,
                         qreal degrees = 0);

} // namespace brivane::client
