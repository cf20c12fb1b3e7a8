#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace brivane::client {

struct ThemeColors;
class WorkbenchLook;

// Colours and sheets the editor's parts share.
namespace editorstyle {

// "rgba(r, g, b, a)" for a style sheet.
QString rgba(const QColor &color, int alpha);
// A secondary or dim text line in the editor's text size.
QString textSheet(const WorkbenchLook &look, const QColor &color, int step = 0, int weight = 400);
// A tinted box: the soft colour behind, a rim of the same colour, the colour itself for the text.
QString boxSheet(const WorkbenchLook &look, const QColor &color);
// A quiet card on the tertiary background, for the widget of that object name (not its children).
QString cardSheet(const ThemeColors &colors, const QString &objectName);
// Re-applies the application style sheet after a dynamic property changed.
void repolish(QWidget *widget);

} // namespace editorstyle
} // namespace brivane::client
