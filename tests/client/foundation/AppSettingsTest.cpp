/*
 * Tests three pieces of the font settings: normalizeFontSize, which turns any JSON value into a
 * whole font size within a rule's bounds; AppSettingsStore, which loads its state from one JSON
 * object kept under a single storage key and writes the full object back on every update; and the
 * helpers that build monospace family lists. The store reads storage once when it is constructed,
 * applies the same size normalisation to stored text and to patches, and emits changed once per
 * update. Storage is injected, so a failing implementation can be swapped in to check the
 * write-error path.
 */
#include "storage/MemoryKeyValueStorage.h"
#include "theme/AppSettingsStore.h"
#include "theme/FontFamilies.h"

#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

using namespace brivane;
using namespace brivane::client;

namespace {

// The one key the store reads and writes; the tests read it directly to check the exact stored
// text.
const QString kKey = QStringLiteral("corvane_app_settings");

// Reads and removals go to an in-memory store, but every write fails with a "disk full" error, so
// the store's reaction to a failed save can be observed.
class FailingWriteStorage final : public KeyValueStorage
{
public:
    std::optional<QString> get(const QString &key) const override { return m_inner.get(key); }
    Result<void> set(const QString &, const QString &) override { return fail(QStringLiteral("disk full")); }
    Result<void> remove(const QString &key) override { return m_inner.remove(key); }
    MemoryKeyValueStorage m_inner;
};

// Parses whatever is stored under the key; a missing key or text that is not a JSON object gives
// an empty object.
QJsonObject storedObject(const KeyValueStorage &storage)
{
    return QJsonDocument::fromJson(storage.get(kKey).value_or(QString()).toUtf8()).object();
}

} // namespace

// The cases show the bounds of each rule: ui 11 to 18, terminal at least 10, editor at most 24,
// and 13 as the fallback for the ui and editor rules. The value is rounded half up and then
// clamped; for example "40" parses to 40 and clamps to 18.
TEST(AppSettings, SizeNormalisation)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char *what;
        QJsonValue value;
        FontSizeRule rule;
        int expected;
    } cases[] = {
        {"in range", 15, kUiFontSizeRule, 15},
        {"above range", 30, kUiFontSizeRule, 18},
        {"below range", 4, kUiFontSizeRule, 11},
        {"negative", -3, kTerminalFontSizeRule, 10},
        {"huge", 1e300, kEditorFontSizeRule, 24},
        {"half rounds up", 12.5, kTerminalFontSizeRule, 13},
        {"below half rounds down", 12.49, kTerminalFontSizeRule, 12},
        {"rounded then clamped", 9.5, kTerminalFontSizeRule, 10},
        {"rounds into range", 18.4, kUiFontSizeRule, 18},
        {"numeric text", QStringLiteral("12.5"), kTerminalFontSizeRule, 13},
        {"numeric text with spaces", QStringLiteral(" 16 "), kUiFontSizeRule, 16},
        {"exponent text", QStringLiteral("2e1"), kEditorFontSizeRule, 20},
        {"numeric text above range", QStringLiteral("40"), kUiFontSizeRule, 18},
        {"other text", QStringLiteral("big"), kEditorFontSizeRule, 13},
        {"empty text", QStringLiteral(""), kUiFontSizeRule, 13},
        {"infinite text", QStringLiteral("inf"), kUiFontSizeRule, 13},
        {"null", QJsonValue(QJsonValue::Null), kUiFontSizeRule, 13},
        {"boolean", true, kUiFontSizeRule, 13},
        {"array", QJsonArray{14}, kUiFontSizeRule, 13},
        {"object", QJsonObject{}, kUiFontSizeRule, 13},
    };
    // The description is streamed into each failure message, so a failing row can be identified.
    for (const auto &c : cases)
        EXPECT_EQ(normalizeFontSize(c.value, c.rule), c.expected) << c.what;

    // NaN and infinities fall back to the default instead of being clamped; otherwise inf would
    // become 18 and -inf would become 11.
    EXPECT_EQ(normalizeFontSize(nan, kUiFontSizeRule), 13);
    EXPECT_EQ(normalizeFontSize(inf, kUiFontSizeRule), 13);
    EXPECT_EQ(normalizeFontSize(-inf, kUiFontSizeRule), 13);
}

// Text that cannot be parsed, including empty text, gives the defaults and the key is removed.
// Valid JSON that is not an object also gives the defaults, but the key is kept. Each field is
// normalised on its own, so one bad field falls back to its default without discarding the others.
TEST(AppSettings, LoadingStoredText)
{
    AppSettings defaults;
    // Builds default settings changed by the given lambda, so each expected value names only the
    // fields that differ from the defaults.
    const auto with = [](auto change) {
        AppSettings settings;
        change(settings);
        return settings;
    };
    const struct
    {
        const char *what;
        std::optional<QString> stored;
        AppSettings expected;
        bool keyKept;
    } cases[] = {
        {"nothing stored", std::nullopt, defaults, false},
        {"not JSON", QStringLiteral("{uiFontSize: 14"), defaults, false},
        {"empty text", QStringLiteral(""), defaults, false},
        {"JSON but not an object", QStringLiteral("[1,2]"), defaults, true},
        {"JSON scalar", QStringLiteral("5"), defaults, true},
        {"empty object", QStringLiteral("{}"), defaults, true},
        {"ui size above range", QStringLiteral(R"({"uiFontSize":30})"), with([](AppSettings &s) {
             s.uiFontSize = 18;
         }),
         true},
        {"terminal size as fractional text", QStringLiteral(R"({"terminalFontSize":"12.5"})"),
         with([](AppSettings &s) { s.terminalFontSize = 13; }), true},
        {"editor size text that is no number", QStringLiteral(R"({"editorFontSize":"large","uiFontSize":12})"),
         with([](AppSettings &s) { s.uiFontSize = 12; }), true},
        {"families as stored", QStringLiteral(R"({"terminalFontFamily":"Fira Code","editorFontFamily":"Hack"})"),
         with([](AppSettings &s) {
             s.terminalFontFamily = QStringLiteral("Fira Code");
             s.editorFontFamily = QStringLiteral("Hack");
         }),
         true},
        {"family that is not text", QStringLiteral(R"({"terminalFontFamily":42,"editorFontSize":20})"),
         with([](AppSettings &s) { s.editorFontSize = 20; }), true},
        {"unknown fields ignored", QStringLiteral(R"({"theme":"light","terminalFontSize":24})"),
         with([](AppSettings &s) { s.terminalFontSize = 24; }), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MemoryKeyValueStorage storage;
        // The Result of the write is discarded, because the in-memory store is only being seeded
        // here.
        if (c.stored)
            (void)storage.set(kKey, *c.stored);
        // The store reads storage in its constructor, so state() already shows the loaded and
        // normalised values.
        AppSettingsStore store(storage);
        EXPECT_EQ(store.state(), c.expected);
        EXPECT_EQ(storage.get(kKey).has_value(), c.keyKept);
    }
}

// The stored editor size "16" is text, and after loading it becomes the number 16. The patch's
// terminal size of 9 is clamped to 10 before it is merged and saved.
TEST(AppSettings, UpdateMergesNormalisesAndPersistsAllFields)
{
    MemoryKeyValueStorage storage;
    (void)storage.set(kKey, QStringLiteral(R"({"uiFontSize":15,"terminalFontFamily":"Fira Code",)"
                                           R"("editorFontFamily":"Fira Code","editorFontSize":"16"})"));
    AppSettingsStore store(storage);
    QSignalSpy changed(&store, &AppSettingsStore::changed);

    AppSettingsPatch patch;
    patch.terminalFontSize = 9;
    EXPECT_TRUE(store.updateSettings(patch).ok());

    AppSettings expected;
    expected.uiFontSize = 15;
    expected.terminalFontFamily = QStringLiteral("Fira Code");
    expected.terminalFontSize = 10;
    expected.editorFontFamily = QStringLiteral("Fira Code");
    expected.editorFontSize = 16;
    EXPECT_EQ(store.state(), expected);
    EXPECT_EQ(changed.count(), 1);

    // The stored text replaces the old one and holds all five fields as numbers and texts.
    const QJsonObject stored = storedObject(storage);
    EXPECT_EQ(stored, (QJsonObject{{"uiFontSize", 15},
                                   {"terminalFontFamily", "Fira Code"},
                                   {"terminalFontSize", 10},
                                   {"editorFontFamily", "Fira Code"},
                                   {"editorFontSize", 16}}));
    // A second store built on the same storage must read back exactly the merged state.
    EXPECT_EQ(AppSettingsStore(storage).state(), expected);

    AppSettingsPatch families;
    families.terminalFontFamily = QStringLiteral("JetBrains Mono");
    families.editorFontFamily = QStringLiteral("JetBrains Mono");
    // 16.5 rounds up to 17. The terminal size is not in this patch, so it keeps the 10 saved by
    // the previous update.
    families.uiFontSize = 16.5;
    EXPECT_TRUE(store.updateSettings(families).ok());
    EXPECT_EQ(store.state().uiFontSize, 17);
    EXPECT_EQ(store.state().terminalFontSize, 10);
    EXPECT_EQ(store.state().editorFontFamily, QStringLiteral("JetBrains Mono"));
    EXPECT_EQ(storedObject(storage).value("uiFontSize"), 17);
}

// When the write fails, the error is returned with the storage's message inside it, but the
// in-memory state is still changed and the change is still signalled.
TEST(AppSettings, FailedWriteKeepsTheNewSettingsForThisRunAndReportsIt)
{
    FailingWriteStorage storage;
    AppSettingsStore store(storage);
    QSignalSpy changed(&store, &AppSettingsStore::changed);

    AppSettingsPatch patch;
    patch.uiFontSize = 16;
    const Result<void> result = store.updateSettings(patch);

    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error().contains(QStringLiteral("disk full")));
    EXPECT_EQ(store.state().uiFontSize, 16);
    EXPECT_EQ(changed.count(), 1);
}

// The chosen family comes first and is followed by the fixed fallbacks, with a fallback dropped
// when it equals the choice, as Fira Code shows. An empty choice gives only the fallbacks. In the
// CSS form each name is single-quoted with an inner apostrophe backslash-escaped, while Consolas
// and monospace stay unquoted.
TEST(FontFamilies, ChosenFamilyIsFollowedByTheFallBacks)
{
    EXPECT_EQ(monospaceFamilies(QStringLiteral("Hack")),
              (QStringList{"Hack", "JetBrains Mono", "Fira Code", "Consolas", "monospace"}));
    EXPECT_EQ(monospaceFamilies(QStringLiteral("Fira Code")),
              (QStringList{"Fira Code", "JetBrains Mono", "Consolas", "monospace"}));
    EXPECT_EQ(monospaceFamilies(QString()), (QStringList{"JetBrains Mono", "Fira Code", "Consolas", "monospace"}));
    EXPECT_EQ(cssFontFamily(QStringLiteral("Hack")),
              QStringLiteral("'Hack', 'JetBrains Mono', 'Fira Code', Consolas, monospace"));
    EXPECT_EQ(cssFontFamily(QStringLiteral("Bob's Mono")),
              QStringLiteral("'Bob\\'s Mono', 'JetBrains Mono', 'Fira Code', Consolas, monospace"));
}

// QFontInfo reports the family that was actually resolved, so these checks need Fira Code and
// JetBrains Mono to be installed where the test runs. An unknown name falls through to the first
// installed fallback, which is fixed-pitch.
TEST(FontFamilies, FontResolvesToTheFirstInstalledFamily)
{
    const QFont chosen = monospaceFont(QStringLiteral("Fira Code"), 15);
    EXPECT_EQ(chosen.pixelSize(), 15);
    EXPECT_EQ(QFontInfo(chosen).family(), QStringLiteral("Fira Code"));

    const QFont missing = monospaceFont(QStringLiteral("No Such Font 4711"), 13);
    EXPECT_EQ(QFontInfo(missing).family(), QStringLiteral("JetBrains Mono"));
    EXPECT_TRUE(QFontInfo(missing).fixedPitch());
}
