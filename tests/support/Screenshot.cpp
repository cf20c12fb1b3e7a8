/*
 * Saves a PNG of a widget into the folder named by BRIVANE_SCREENSHOT_DIR, creating that folder if
 * needed, and does nothing without the variable or a widget.
 */
#include "support/Screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace brivane::test {

QString saveScreenshot(QWidget *widget, const QString &name)
{
    const QString directory = qEnvironmentVariable("BRIVANE_SCREENSHOT_DIR");
    if (directory.isEmpty() || !widget)
        return {};
    QDir().mkpath(directory);
    const QString path = QDir(directory).filePath(name + QStringLiteral(".png"));
    return widget->grab().save(path) ? path : QString();
}

} // namespace brivane::test
