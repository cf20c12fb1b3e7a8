#pragma once

#include "i18n/MessageTable.h"

#include <QObject>
#include <QString>

namespace brivane::client {

class KeyValueStorage;

inline const QString kLanguageStorageKey = QStringLiteral("corvane_language");

// The interface language: chosen at start, changed from the settings, and the lookup of every message.
class LanguageStore : public QObject
{
    Q_OBJECT
public:
    struct State
    {
        QString language;
    };

    // The language at start: always en-US in the international edition; otherwise a stored "zh-CN" or
    // "en-US"; otherwise zh-CN when the platform's preferred language begins with "zh", else en-US.
    LanguageStore(KeyValueStorage &storage, bool internationalEdition,
                  const QString &platformLanguage = preferredPlatformLanguage(),
                  const MessageTable &table = MessageTable::builtIn(), QObject *parent = nullptr);
    ~LanguageStore() override;

    const State &state() const { return m_state; }
    const QString &language() const { return m_state.language; }

    // Stores the code and makes it current at once. Any code is accepted; one the table lacks makes
    // every lookup fall back to zh-CN.
    void setLanguage(const QString &code);

    QString t(const QString &key, const MessageParams &params = {}) const;

    // The store that the free t() below reads; code outside views reaches the language through it.
    static LanguageStore *current();
    static void setCurrent(LanguageStore *store);

    static QString preferredPlatformLanguage();

signals:
    void changed();

private:
    KeyValueStorage &m_storage;
    MessageTable m_table;
    State m_state;
};

// The text of a key in the current store's language; en-US while no store is current.
QString t(const QString &key, const MessageParams &params = {});

} // namespace brivane::client
