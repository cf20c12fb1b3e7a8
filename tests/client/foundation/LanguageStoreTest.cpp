/*
 * Tests how LanguageStore picks its starting language from the edition flag, the stored value and
 * the platform locale. It also covers how setLanguage stores the choice, switches lookups and
 * emits changed, and how the free t() follows whichever store is current. All tests share a
 * two-language table with one placeholder message. ReadOnlyStorage refuses every write to cover
 * storage that fails.
 */
#include "i18n/LanguageStore.h"
#include "storage/MemoryKeyValueStorage.h"

#include <gtest/gtest.h>

#include <optional>

using namespace brivane;
using namespace brivane::client;

// Readable failure messages for Qt strings.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// A single key, "greeting", with a {name} placeholder in both languages, which is enough to tell
// which language a lookup used.
const MessageTable kTable({
    {kLanguageZhCn, {{"greeting", "你好，{name}"}}},
    {kLanguageEnUs, {{"greeting", "Hello, {name}"}}},
});

// Reads like any storage but refuses every write.
class ReadOnlyStorage final : public KeyValueStorage
{
public:
    // m_values is never written, so reads always see an empty store.
    std::optional<QString> get(const QString &key) const override { return m_values.get(key); }
    // Both writes return a failed result whatever the input.
    Result<void> set(const QString &, const QString &) override { return fail("disk full"); }
    Result<void> remove(const QString &) override { return fail("disk full"); }

private:
    MemoryKeyValueStorage m_values;
};

} // namespace

// Traced rows: the international edition starts in en-US even with zh-CN stored and a zh-CN
// platform. Otherwise a stored zh-CN or en-US wins over the platform. With nothing usable stored,
// any Chinese platform tag (zh-TW, zh-Hant-HK, "ZH") gives zh-CN and anything else, including
// empty, gives en-US. Stored "fr-FR", "zh-cn" and "" are ignored, so the stored match is exact and
// case-sensitive.
TEST(LanguageStoreStart, ChoosesByEditionStoredValueAndPlatform)
{
    struct Case
    {
        bool international;
        std::optional<QString> stored;
        QString platform;
        QString expected;
    };
    const QList<Case> cases = {
        {true, "zh-CN", "zh-CN", "en-US"},
        {true, std::nullopt, "zh-TW", "en-US"},
        {false, "zh-CN", "en-US", "zh-CN"},
        {false, "en-US", "zh-CN", "en-US"},
        {false, std::nullopt, "zh-CN", "zh-CN"},
        {false, std::nullopt, "zh-TW", "zh-CN"},
        {false, std::nullopt, "zh-Hant-HK", "zh-CN"},
        {false, std::nullopt, "ZH", "zh-CN"},
        {false, std::nullopt, "en-GB", "en-US"},
        {false, std::nullopt, "", "en-US"},
        {false, "fr-FR", "zh-CN", "zh-CN"},
        {false, "zh-cn", "de-DE", "en-US"},
        {false, "", "de-DE", "en-US"},
    };
    for (const Case &c : cases) {
        // A fresh storage per case, so no stored choice leaks into the next row.
        MemoryKeyValueStorage storage;
        if (c.stored)
            (void)storage.set(kLanguageStorageKey, *c.stored);
        const LanguageStore store(storage, c.international, c.platform, kTable);
        EXPECT_EQ(store.language(), c.expected)
            << c.international << " " << qPrintable(c.stored.value_or("<none>")) << " " << qPrintable(c.platform);
    }
}

// A change stores the code, switches lookups and emits changed once. Setting the same language
// again emits nothing, and a new store on the same storage starts in the stored language.
TEST(LanguageStoreChange, StoresSwitchesAndSignalsOnce)
{
    MemoryKeyValueStorage storage;
    LanguageStore store(storage, false, "en-US", kTable);
    int changes = 0;
    QObject::connect(&store, &LanguageStore::changed, [&] { ++changes; });

    store.setLanguage(kLanguageZhCn);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store.state().language, kLanguageZhCn);
    EXPECT_EQ(storage.get(kLanguageStorageKey), kLanguageZhCn);
    EXPECT_EQ(store.t("greeting", {{"name", "Ada"}}), "你好，Ada");

    store.setLanguage(kLanguageZhCn);
    EXPECT_EQ(changes, 1);

    // The platform says en-US, yet the new store starts in zh-CN from storage.
    EXPECT_EQ(LanguageStore(storage, false, "en-US", kTable).language(), kLanguageZhCn);
}

// The international edition stores the choice but ignores it at the next start and begins in en-US
// again.
TEST(LanguageStoreChange, InternationalEditionStartsInEnglishAgainAfterAChoice)
{
    MemoryKeyValueStorage storage;
    LanguageStore store(storage, true, "zh-CN", kTable);
    store.setLanguage(kLanguageZhCn);
    EXPECT_EQ(store.language(), kLanguageZhCn);
    EXPECT_EQ(storage.get(kLanguageStorageKey), kLanguageZhCn);

    EXPECT_EQ(LanguageStore(storage, true, "zh-CN", kTable).language(), kLanguageEnUs);
}

// An unknown code is accepted as the current language and stored as is, while lookups fall back to
// the Chinese texts.
TEST(LanguageStoreChange, AnUnknownCodeIsKeptAndFallsBackToChinese)
{
    MemoryKeyValueStorage storage;
    LanguageStore store(storage, false, "en-US", kTable);
    store.setLanguage("fr-FR");
    EXPECT_EQ(store.language(), "fr-FR");
    EXPECT_EQ(storage.get(kLanguageStorageKey), "fr-FR");
    EXPECT_EQ(store.t("greeting", {{"name", "Ada"}}), "你好，Ada");

    // Not a language of the start rule: the next start goes by the platform.
    EXPECT_EQ(LanguageStore(storage, false, "en-AU", kTable).language(), kLanguageEnUs);
}

// The storage refuses the write, yet the language still switches and changed fires once.
TEST(LanguageStoreChange, AFailedWriteStillSwitchesForThisRun)
{
    ReadOnlyStorage storage;
    LanguageStore store(storage, false, "en-US", kTable);
    int changes = 0;
    QObject::connect(&store, &LanguageStore::changed, [&] { ++changes; });
    store.setLanguage(kLanguageZhCn);
    EXPECT_EQ(store.language(), kLanguageZhCn);
    EXPECT_EQ(changes, 1);
}

// With no current store, the free t() resolves "requestTimeout" to its English built-in text and
// returns an unknown key unchanged. While a store is current it follows that store's table and
// language. Destroying the store clears current again. The first assertion requires that no
// earlier test left a store set.
TEST(LanguageStoreCurrent, FreeLookupFollowsTheCurrentStore)
{
    ASSERT_EQ(LanguageStore::current(), nullptr);
    EXPECT_EQ(t("requestTimeout"), "Request timed out");

    MemoryKeyValueStorage storage;
    {
        LanguageStore store(storage, false, "en-US", kTable);
        LanguageStore::setCurrent(&store);
        // The store started in en-US from the platform, so the English text is used until the
        // switch below.
        EXPECT_EQ(t("greeting", {{"name", "Ada"}}), "Hello, Ada");
        store.setLanguage(kLanguageZhCn);
        EXPECT_EQ(t("greeting", {{"name", "Ada"}}), "你好，Ada");
    }
    EXPECT_EQ(LanguageStore::current(), nullptr);
    EXPECT_EQ(t("greeting"), "greeting");
}
