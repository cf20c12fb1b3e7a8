#pragma once

#include <QString>

class QWidget;

namespace brivane::test {

// Writes a PNG of the widget to $BRIVANE_SCREENSHOT_DIR/<name>.png when that variable is set, so a
// person can look at what a view test showed. Returns the file written, or an empty string.
QString saveScreenshot(QWidget *widget, const QString &name);

} // namespace brivane::test
