#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace brivane::client {

struct ThemeColors;
class WorkbenchLook;

// Sheets and small builders the dialog's sections share.
namespace settingsstyle {

constexpr int SECTION_SPACING = 18;

// Text in a colour at the interface size plus a step.
QString textSheet(const WorkbenchLook &look, const QColor &color, int step = 0, int weight = 400);
// A rounded box on the window colour, for the widget of that object name only (not its children).
QString boxSheet(const ThemeColors &colors, const QString &objectName);
// "rgba(r, g, b, a)" with a of 0..255, for tinted backgrounds.
QString rgba(const QColor &color, int alpha);

// A label for a heading over a section's content.
QLabel *heading(const QString &objectName, QWidget *parent);
void renderHeading(QLabel *heading, const WorkbenchLook &look, const QString &text);

} // namespace settingsstyle
} // namespace brivane::client
