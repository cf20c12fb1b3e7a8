#pragma once

#include "theme/ThemeColor.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace brivane::client {

// The fifteen colour roles every view draws with.
struct ThemeColors
{
    ThemeColor bgPrimary;     // the window and main areas
    ThemeColor bgSecondary;   // side panels, cards and dialogs
    ThemeColor bgTertiary;    // raised elements
    ThemeColor bgInput;       // input fields
    ThemeColor bgHover;       // hovered and selected rows
    ThemeColor bgTitleBar;    // the title bar (may be translucent)
    ThemeColor border;        // all borders and dividers
    ThemeColor text;
    ThemeColor textSecondary;
    ThemeColor textDim;
    ThemeColor accent;        // primary buttons, focus, the current selection
    ThemeColor accentSoft;    // tinted backgrounds of accented items (translucent)
    ThemeColor green;         // connected and success states
    ThemeColor red;           // errors and destructive actions
    ThemeColor yellow;        // warnings

    // The role by its name ("bgPrimary", ...); nullptr for an unknown name.
    const ThemeColor *role(QStringView name) const;
    // The role names in their usual order.
    static const QList<QString> &roleNames();
};

struct ThemeDefinition
{
    QString name;   // the stored key: "dark", "light", "midnight", "forest"
    QString label;  // shown in the theme picker as written, whatever the interface language
    ThemeColors colors;
};

inline const QString kDefaultThemeName = QStringLiteral("dark");

// The four palettes, in the order the theme picker shows them.
const QList<ThemeDefinition> &themeDefinitions();

// The palette of that name; nullptr when it is none of the four.
const ThemeDefinition *findTheme(QStringView name);

} // namespace brivane::client
