/*
 * Holds the interface language and answers message lookups in it. The constructor picks the start
 * language once, setLanguage stores and switches it and emits changed, and t() reads the message
 * table. The process-wide current store, set through setCurrent, feeds the free t(), which falls
 * back to the built-in table while none is set.
 */
#include "i18n/LanguageStore.h"

#include "storage/KeyValueStorage.h"

#include <QLocale>
#include <QtDebug>

namespace brivane::client {

namespace {

// Read by the free t(). The destructor clears it when it points at the store being destroyed, so
// t() falls back to the built-in table instead of reaching a dead store.
LanguageStore *currentStore = nullptr;

QString startLanguage(const KeyValueStorage &storage, bool internationalEdition, const QString &platformLanguage)
{
    if (internationalEdition)
        return kLanguageEnUs;
    const std::optional<QString> stored = storage.get(kLanguageStorageKey);
    if (stored && (*stored == kLanguageZhCn || *stored == kLanguageEnUs))
        return *stored;
    // Case is ignored, so "zh-Hant-TW" and a locale name such as "zh_CN" both give zh-CN, while
    // "fr-FR" gives en-US. A stored value other than the two codes is ignored here.
    return platformLanguage.toLower().startsWith(QLatin1String("zh")) ? kLanguageZhCn : kLanguageEnUs;
}

} // namespace

LanguageStore::LanguageStore(KeyValueStorage &storage, bool internationalEdition, const QString &platformLanguage,
                             const MessageTable &table, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_table(table)
    , m_state{startLanguage(storage, internationalEdition, platformLanguage)}
{
}

LanguageStore::~LanguageStore()
{
    if (currentStore == this)
        currentStore = nullptr;
}

void LanguageStore::setLanguage(const QString &code)
{
    // The code is written before the equality check, so choosing the current language again still
    // stores it. A storage failure is only logged, and the switch goes ahead.
    if (const Result<void> stored = m_storage.set(kLanguageStorageKey, code); !stored)
        qWarning().noquote() << "[i18n] could not store the language:" << stored.error();
    if (code == m_state.language)
        return;
    m_state.language = code;
    emit changed();
}

QString LanguageStore::t(const QString &key, const MessageParams &params) const
{
    return m_table.lookup(m_state.language, key, params);
}

LanguageStore *LanguageStore::current()
{
    return currentStore;
}

void LanguageStore::setCurrent(LanguageStore *store)
{
    currentStore = store;
}

QString LanguageStore::preferredPlatformLanguage()
{
    const QStringList preferred = QLocale::system().uiLanguages();
    // uiLanguages lists the user's languages with the most preferred first. The locale name is
    // used only when that list is empty.
    return preferred.isEmpty() ? QLocale::system().name() : preferred.first();
}

QString t(const QString &key, const MessageParams &params)
{
    if (const LanguageStore *store = LanguageStore::current())
        return store->t(key, params);
    return MessageTable::builtIn().lookup(kLanguageEnUs, key, params);
}

} // namespace brivane::client
