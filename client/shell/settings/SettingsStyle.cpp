/*
 * Builds the style sheet strings and heading labels the settings sections share, taking font sizes
 * and colours from the WorkbenchLook passed in.
 */
#include "settings/SettingsStyle.h"

#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QLabel>

namespace brivane::client::settingsstyle {

QString textSheet(const WorkbenchLook &look, const QColor &color, int step, int weight)
{
    // The colour goes in as "#rrggbb" from QColor::name, so any alpha the colour carries is
    // dropped here.
    return QStringLiteral("font-size: %1px; font-weight: %2; color: %3; background: transparent;")
        .arg(look.fontSize(step))
        .arg(weight)
        .arg(color.name());
}

QString boxSheet(const ThemeColors &colors, const QString &objectName)
{
    return QStringLiteral("#%1 { background-color: %2; border: 1px solid %3; border-radius: 10px; }")
        .arg(objectName, colors.bgPrimary.qss(), colors.border.qss());
}

QString rgba(const QColor &color, int alpha)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(alpha);
}

QLabel *heading(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

void renderHeading(QLabel *heading, const WorkbenchLook &look, const QString &text)
{
    heading->setText(text);
    // The accessible name follows the visible text, so assistive tools read the heading as shown.
    heading->setAccessibleName(text);
    // Headings sit three steps above the interface size at weight 650, in the main text colour.
    restyle(heading, textSheet(look, look.colors().text.color, 3, 650));
}

} // namespace brivane::client::settingsstyle
