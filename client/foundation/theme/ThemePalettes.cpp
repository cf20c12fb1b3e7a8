/*
 * Holds the four built-in palettes and gives name-based access to their colour roles. kRoles pairs
 * each role name with a pointer to its ThemeColors member, and makeColors, role() and roleNames()
 * all walk it. Its order is therefore the order of the value lists in buildThemes and of
 * roleNames(). The theme list and the name list are built once on first use and live for the rest
 * of the program, so pointers from findTheme stay valid. role() returns a pointer into the
 * ThemeColors it is called on.
 */
#include "theme/ThemePalettes.h"

#include <array>
#include <utility>

namespace brivane::client {

namespace {

using RoleMember = ThemeColor ThemeColors::*;

// Adding a role means adding a member, an entry here and a value in every palette below, and
// raising both array sizes of 15 to match.
const std::array<std::pair<const char *, RoleMember>, 15> kRoles = {{
    {"bgPrimary", &ThemeColors::bgPrimary},
    {"bgSecondary", &ThemeColors::bgSecondary},
    {"bgTertiary", &ThemeColors::bgTertiary},
    {"bgInput", &ThemeColors::bgInput},
    {"bgHover", &ThemeColors::bgHover},
    {"bgTitleBar", &ThemeColors::bgTitleBar},
    {"border", &ThemeColors::border},
    {"text", &ThemeColors::text},
    {"textSecondary", &ThemeColors::textSecondary},
    {"textDim", &ThemeColors::textDim},
    {"accent", &ThemeColors::accent},
    {"accentSoft", &ThemeColors::accentSoft},
    {"green", &ThemeColors::green},
    {"red", &ThemeColors::red},
    {"yellow", &ThemeColors::yellow},
}};

// Values in role order, as in kRoles.
ThemeColors makeColors(const std::array<const char *, 15> &values)
{
    ThemeColors colors;
    // Each value is read with fromCss, so a malformed value yields an invalid colour rather than
    // an error.
    for (std::size_t i = 0; i < kRoles.size(); ++i)
        colors.*(kRoles[i].second) = ThemeColor::fromCss(QString::fromLatin1(values[i]));
    return colors;
}

QList<ThemeDefinition> buildThemes()
{
    return {
        {QStringLiteral("dark"), QStringLiteral("Brivane Dark"),
         makeColors({"#080d12", "#111820", "#17212b", "#0b1117", "#162231", "rgba(11,17,23,0.94)",
                     "#263241", "#e5e7eb", "#9aa6b2", "#6b7785", "#2f9fd7", "rgba(47,159,215,0.13)",
                     "#06b6d4", "#ef4444", "#f59e0b"})},
        {QStringLiteral("light"), QStringLiteral("浅色"),
         makeColors({"#ffffff", "#f3f4f6", "#e5e7eb", "#ffffff", "#ebedef", "#f0f0f0", "#d1d5db",
                     "#111827", "#4b5563", "#9ca3af", "#2563eb", "rgba(37,99,235,0.10)", "#0891b2",
                     "#dc2626", "#ca8a04"})},
        {QStringLiteral("midnight"), QStringLiteral("GitHub Dark"),
         makeColors({"#0d1117", "#161b22", "#21262d", "#0d1117", "#1c2129", "#161b22", "#30363d",
                     "#e6edf3", "#8b949e", "#484f58", "#58a6ff", "rgba(88,166,255,0.12)", "#39c5cf",
                     "#f85149", "#d29922"})},
        {QStringLiteral("forest"), QStringLiteral("控制台蓝"),
         makeColors({"#0a1018", "#121b26", "#192637", "#0d1420", "#1c2b3d", "#101925", "#2b3a4c",
                     "#d9e6f2", "#94a8bb", "#5e7185", "#38bdf8", "rgba(56,189,248,0.12)", "#06b6d4",
                     "#ef4444", "#eab308"})},
    };
}

} // namespace

const ThemeColor *ThemeColors::role(QStringView name) const
{
    // A linear scan over the fifteen entries, comparing names case-sensitively.
    for (const auto &[roleName, member] : kRoles) {
        if (name == QLatin1String(roleName))
            return &(this->*member);
    }
    return nullptr;
}

const QList<QString> &ThemeColors::roleNames()
{
    // Built from kRoles on the first call. C++ runs this initialiser only once, even when several
    // threads make the first call at the same time.
    static const QList<QString> names = [] {
        QList<QString> list;
        for (const auto &entry : kRoles)
            list.append(QString::fromLatin1(entry.first));
        return list;
    }();
    return names;
}

const QList<ThemeDefinition> &themeDefinitions()
{
    static const QList<ThemeDefinition> themes = buildThemes();
    return themes;
}

const ThemeDefinition *findTheme(QStringView name)
{
    for (const ThemeDefinition &theme : themeDefinitions()) {
        if (theme.name == name)
            return &theme;
    }
    return nullptr;
}

} // namespace brivane::client
