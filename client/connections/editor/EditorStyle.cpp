/*
 * Builds the style-sheet strings that the editor's widgets share, using the look's font sizes and
 * the theme's colours, and re-applies a widget's style after a change. Each function returns a new
 * string or acts on the widget it is given, and none keeps any state.
 */
#include "editor/EditorStyle.h"

#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QStyle>
#include <QWidget>

namespace brivane::client::editorstyle {

QString rgba(const QColor &color, int alpha)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(alpha);
}

QString textSheet(const WorkbenchLook &look, const QColor &color, int step, int weight)
{
    return QStringLiteral("font-size: %1px; font-weight: %2; color: %3;")
        .arg(look.fontSize(step))
        .arg(weight)
        .arg(color.name());
}

QString boxSheet(const WorkbenchLook &look, const QColor &color)
{
    // The tint comes from one colour at two alphas out of 255: 0x1f for the fill and 0x66 for the
    // rim. The text uses the opaque colour, so a red box gets a faint red back, a stronger red
    // border and red text.
    return QStringLiteral("background-color: %1; border: 1px solid %2; border-radius: 8px; padding: 9px 12px;"
                          " font-size: %3px; color: %4;")
        .arg(rgba(color, 0x1f), rgba(color, 0x66))
        .arg(look.fontSize(-1))
        .arg(color.name());
}

QString cardSheet(const ThemeColors &colors, const QString &objectName)
{
    return QStringLiteral("#%1 { background-color: %2; border: 1px solid %3; border-radius: 8px; }")
        .arg(objectName, colors.bgTertiary.qss(), colors.border.qss());
}

void repolish(QWidget *widget)
{
    // Unpolish must come before polish so the style reads the widget's properties again; update
    // then repaints with the new look.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace brivane::client::editorstyle
