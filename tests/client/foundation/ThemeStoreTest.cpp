/*
 * Checks the four built-in palettes and the ThemeStore that picks one of them. The palette tests
 * compare each theme's name, label and every colour role with the tables below, including how CSS
 * colour texts are parsed. The store tests build a ThemeStore over a key-value storage and seed
 * the key corvane_theme before construction to choose the start theme. They then watch
 * currentTheme, colors, the changed signal and what gets written back. A storage whose writes
 * always fail shows that a switch takes effect even when saving it does not.
 */
#include "storage/MemoryKeyValueStorage.h"
#include "theme/ThemeStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>

using namespace brivane;
using namespace brivane::client;

namespace {

// Storage whose writes fail, as a full disk or a locked database would.
class FailingWriteStorage final : public KeyValueStorage
{
public:
    // Reads go to an inner memory store that nothing ever writes, so a store built on this always
    // starts with no saved theme.
    std::optional<QString> get(const QString &key) const override { return m_inner.get(key); }
    // Every write returns a failure result, so setTheme's save step fails while its in-memory
    // switch can still be observed.
    Result<void> set(const QString &, const QString &) override { return fail(QStringLiteral("disk full")); }
    Result<void> remove(const QString &) override { return fail(QStringLiteral("disk full")); }
    MemoryKeyValueStorage m_inner;
};

// One palette role with its expected CSS text in each theme, in the column order of kThemeNames.
struct RoleRow
{
    const char *role;
    std::array<const char *, 4> values; // dark, light, midnight, forest
};

// Picker order; the index into this array is also the column index into kThemeLabels and into each
// RoleRow's values.
const std::array<const char *, 4> kThemeNames = {"dark", "light", "midnight", "forest"};
const std::array<const char *, 4> kThemeLabels = {"Brivane Dark", "浅色", "GitHub Dark", "控制台蓝"};

// Expected CSS text per role; 15 rows × 4 themes gives the 60 checks of the loop below.
const RoleRow kPaletteTable[] = {
    {"bgPrimary", {"#080d12", "#ffffff", "#0d1117", "#0a1018"}},
    {"bgSecondary", {"#111820", "#f3f4f6", "#161b22", "#121b26"}},
    {"bgTertiary", {"#17212b", "#e5e7eb", "#21262d", "#192637"}},
    {"bgInput", {"#0b1117", "#ffffff", "#0d1117", "#0d1420"}},
    {"bgHover", {"#162231", "#ebedef", "#1c2129", "#1c2b3d"}},
    {"bgTitleBar", {"rgba(11,17,23,0.94)", "#f0f0f0", "#161b22", "#101925"}},
    {"border", {"#263241", "#d1d5db", "#30363d", "#2b3a4c"}},
    {"text", {"#e5e7eb", "#111827", "#e6edf3", "#d9e6f2"}},
    {"textSecondary", {"#9aa6b2", "#4b5563", "#8b949e", "#94a8bb"}},
    {"textDim", {"#6b7785", "#9ca3af", "#484f58", "#5e7185"}},
    {"accent", {"#2f9fd7", "#2563eb", "#58a6ff", "#38bdf8"}},
    {"accentSoft",
     {"rgba(47,159,215,0.13)", "rgba(37,99,235,0.10)", "rgba(88,166,255,0.12)", "rgba(56,189,248,0.12)"}},
    {"green", {"#06b6d4", "#0891b2", "#39c5cf", "#06b6d4"}},
    {"red", {"#ef4444", "#dc2626", "#f85149", "#ef4444"}},
    {"yellow", {"#f59e0b", "#ca8a04", "#d29922", "#eab308"}},
};

} // namespace

TEST(ThemePalettes, FourThemesInPickerOrderWithTheirLabels)
{
    // The list order is the picker order, so index i is checked against column i of both name
    // tables.
    const QList<ThemeDefinition> &themes = themeDefinitions();
    ASSERT_EQ(themes.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(themes[i].name, QString::fromUtf8(kThemeNames[i]));
        EXPECT_EQ(themes[i].label, QString::fromUtf8(kThemeLabels[i]));
    }
}

TEST(ThemePalettes, EveryRoleHasTheTabledValueVerbatimAndAParsedColour)
{
    // Guards against a role existing in ThemeColors with no row here, which the loop below would
    // otherwise never visit.
    EXPECT_EQ(ThemeColors::roleNames().size(), int(std::size(kPaletteTable)));
    for (const RoleRow &row : kPaletteTable) {
        for (int i = 0; i < 4; ++i) {
            // Names the theme and role in any failure, e.g. light.accentSoft, since one loop
            // covers all 60 checks.
            SCOPED_TRACE(std::string(kThemeNames[i]) + "." + row.role);
            const ThemeDefinition *theme = findTheme(QString::fromLatin1(kThemeNames[i]));
            ASSERT_NE(theme, nullptr);
            const ThemeColor *color = theme->colors.role(QString::fromLatin1(row.role));
            ASSERT_NE(color, nullptr);
            const QString expected = QString::fromLatin1(row.values[i]);
            EXPECT_EQ(color->css, expected);
            ASSERT_TRUE(color->color.isValid());
            // Only hex rows can be compared through QColor::name(), which gives lowercase #rrggbb
            // and drops alpha; rgba rows are checked by the next test.
            if (expected.startsWith(QLatin1Char('#'))) {
                EXPECT_EQ(color->color.name(), expected);
                EXPECT_EQ(color->color.alpha(), 255);
            }
        }
    }
}

TEST(ThemePalettes, TranslucentRolesKeepTheirAlpha)
{
    const ThemeColors &dark = findTheme(u"dark")->colors;
    // rgb() ignores alpha, so this compares only the red, green and blue of rgba(11,17,23,0.94).
    EXPECT_EQ(dark.bgTitleBar.color.rgb(), QColor(11, 17, 23).rgb());
    EXPECT_NEAR(dark.bgTitleBar.color.alphaF(), 0.94, 0.005);
    // qss() writes #aarrggbb: 0.94 × 255 = 239.7, which rounds to 240 = 0xf0, followed by 11, 17,
    // 23 as 0b, 11, 17.
    EXPECT_EQ(dark.bgTitleBar.qss(), QStringLiteral("#f00b1117"));

    const ThemeColors &light = findTheme(u"light")->colors;
    EXPECT_EQ(light.accentSoft.color.rgb(), QColor(37, 99, 235).rgb());
    EXPECT_NEAR(light.accentSoft.color.alphaF(), 0.10, 0.005);
    // An opaque role comes out as plain #rrggbb with no alpha prefix.
    EXPECT_EQ(light.accent.qss(), QStringLiteral("#2563eb"));

    // The translucent variant views form from a hex role, e.g. an error box tint.
    EXPECT_EQ(dark.red.withOpacity(0x18), QColor(0xef, 0x44, 0x44, 0x18));
}

// As the cases show, fromCss takes #rrggbb, rgb() and rgba() only with channels up to 255 and
// alpha up to 1; anything else gives an invalid colour, not a guess.
TEST(ThemePalettes, ColourTextsOutsideTheSupportedFormsAreInvalid)
{
    // Eight hex digits would silently be read as #aarrggbb by QColor; reject rather than misread.
    for (const char *text : {"#11223344", "rgba(300,0,0,1)", "rgba(1,2,3,1.5)", "bogus", ""})
        EXPECT_FALSE(ThemeColor::fromCss(QString::fromLatin1(text)).color.isValid()) << text;
    // Spaces after the commas are accepted inside rgb().
    EXPECT_EQ(ThemeColor::fromCss(QStringLiteral("rgb(1, 2, 3)")).color, QColor(1, 2, 3));
}

TEST(ThemePalettes, UnknownRoleOrThemeIsNull)
{
    // Lookup is case-sensitive: Dark does not find dark.
    EXPECT_EQ(findTheme(u"Dark"), nullptr);
    EXPECT_EQ(findTheme(u"solarized"), nullptr);
    // role() returns null for a name outside the role list instead of a default colour.
    EXPECT_EQ(findTheme(u"dark")->colors.role(u"purple"), nullptr);
}

// Each case uses a fresh storage and store; only an exact stored theme name is taken, and case,
// whitespace, quoting or an empty value all fall back to dark.
TEST(ThemeStore, StartsFromTheStoredNameOnlyWhenItIsOneOfTheFour)
{
    const struct
    {
        std::optional<QString> stored;
        QString expected;
    } cases[] = {
        {std::nullopt, QStringLiteral("dark")},
        {QStringLiteral("light"), QStringLiteral("light")},
        {QStringLiteral("midnight"), QStringLiteral("midnight")},
        {QStringLiteral("forest"), QStringLiteral("forest")},
        {QStringLiteral("solarized"), QStringLiteral("dark")},
        {QStringLiteral("Light"), QStringLiteral("dark")},
        {QStringLiteral(" light"), QStringLiteral("dark")},
        {QStringLiteral("\"light\""), QStringLiteral("dark")},
        {QString(), QStringLiteral("dark")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("<none>")).toStdString());
        MemoryKeyValueStorage storage;
        // A nullopt case leaves the key absent, which is a different case from storing an empty
        // QString.
        if (c.stored)
            (void)storage.set(QStringLiteral("corvane_theme"), *c.stored);
        ThemeStore store(storage);
        EXPECT_EQ(store.currentTheme(), c.expected);
        // Checking one colour confirms colors() switched together with the name.
        EXPECT_EQ(store.colors().bgPrimary.css, findTheme(c.expected)->colors.bgPrimary.css);
    }
}

TEST(ThemeStore, SetThemePublishesAndPersistsTheChoice)
{
    MemoryKeyValueStorage storage;
    ThemeStore store(storage);
    // The spy is attached after construction, so loading the start theme from storage is not
    // counted.
    QSignalSpy changed(&store, &ThemeStore::changed);

    EXPECT_TRUE(store.setTheme(QStringLiteral("forest")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store.currentTheme(), QStringLiteral("forest"));
    EXPECT_EQ(store.colors().accent.css, QStringLiteral("#38bdf8"));
    // Saved under the same key the constructor reads, so the next store built on this storage
    // starts with it.
    EXPECT_EQ(storage.get(QStringLiteral("corvane_theme")), QStringLiteral("forest"));

    ThemeStore nextLaunch(storage);
    EXPECT_EQ(nextLaunch.currentTheme(), QStringLiteral("forest"));
}

TEST(ThemeStore, UnknownNameChangesNothing)
{
    MemoryKeyValueStorage storage;
    (void)storage.set(QStringLiteral("corvane_theme"), QStringLiteral("light"));
    ThemeStore store(storage);
    QSignalSpy changed(&store, &ThemeStore::changed);

    // A name outside the four is rejected with no signal, no switch and no write.
    EXPECT_FALSE(store.setTheme(QStringLiteral("purple")));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(store.currentTheme(), QStringLiteral("light"));
    EXPECT_EQ(storage.get(QStringLiteral("corvane_theme")), QStringLiteral("light"));
}

TEST(ThemeStore, FailedWriteStillChangesTheTheme)
{
    FailingWriteStorage storage;
    ThemeStore store(storage);
    QSignalSpy changed(&store, &ThemeStore::changed);

    // True although the write failed: the return value reports that the name was accepted, not
    // that it was saved.
    EXPECT_TRUE(store.setTheme(QStringLiteral("midnight")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store.currentTheme(), QStringLiteral("midnight"));
    EXPECT_EQ(store.colors().bgPrimary.css, QStringLiteral("#0d1117"));
}
