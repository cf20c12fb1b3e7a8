#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace brivane::client {

inline const QString kLanguageZhCn = QStringLiteral("zh-CN");
inline const QString kLanguageEnUs = QStringLiteral("en-US");

// Parameters of a message, applied in the order given: a value may itself hold a placeholder that a
// later parameter fills. Values are written as text (numbers in decimal, booleans as true/false).
using MessageParams = QList<std::pair<QString, QVariant>>;

// The message texts of every language, keyed by message key. Texts may hold "{name}" placeholders.
class MessageTable
{
public:
    using Texts = QHash<QString, QString>;

    MessageTable() = default;
    explicit MessageTable(QHash<QString, Texts> textsByLanguage);

    // The tables compiled into the application (":/i18n/<language>.json"), read once.
    static const MessageTable &builtIn();

    // The text of the key in the language, else the zh-CN text, else the key itself (an empty text counts
    // as absent); then every parameter in turn replaces each "{name}" literally. Placeholders without a
    // parameter stay as they are.
    QString lookup(const QString &language, const QString &key, const MessageParams &params = {}) const;

    Texts texts(const QString &language) const { return m_textsByLanguage.value(language); }

private:
    QHash<QString, Texts> m_textsByLanguage;
};

} // namespace brivane::client
