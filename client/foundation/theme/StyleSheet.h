#pragma once

#include "theme/ThemePalettes.h"

#include <QPalette>
#include <QString>

namespace brivane::client {

// Dynamic properties the application style sheet understands. Set them before the widget is shown, or
// call style()->unpolish(w) / polish(w) after changing them.
//   "variant" on a QPushButton:  "primary" (also every default button), "danger", "ghost" (also flat)
//   "textRole" on any widget:     "secondary", "dim", "accent", "error", "success", "warning"
//   "textSize" on any widget:     "small", "large", "title" (steps from the interface size, never below 10)
//   "surface" on a QFrame, or any widget with Qt::WA_StyledBackground:
//                                 "secondary" (side panels, cards), "tertiary" (raised), "titleBar",
//                                 "error" (an error box: red text on a red tint)
//   "invalid" on an input:        true draws its border in red
// Combo and spin boxes take their shape from ApplicationStyle and their colours from applicationPalette().
// The sheet sets font-size on the standard controls; Qt lets a style sheet win over QWidget::setFont, so a
// control that needs another size sets it in its own style sheet (or through "textSize").
inline constexpr char kVariantProperty[] = "variant";
inline constexpr char kTextRoleProperty[] = "textRole";
inline constexpr char kTextSizeProperty[] = "textSize";
inline constexpr char kSurfaceProperty[] = "surface";
inline constexpr char kInvalidProperty[] = "invalid";

// The interface size plus a step (negative for smaller text), never below 10 px.
int derivedFontSize(int uiFontSize, int step);

// The one style sheet of the application for a palette and the interface font size in pixels.
QString applicationStyleSheet(const ThemeColors &colors, int uiFontSize);

// A QPalette with the same colours, for what the style sheet does not reach (placeholder text, custom
// painting through palette(), the style's own indicators).
QPalette applicationPalette(const ThemeColors &colors);

} // namespace brivane::client
