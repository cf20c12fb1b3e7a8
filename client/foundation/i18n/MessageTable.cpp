/*
 * Loads each language's message texts from JSON resources, then looks keys up with a fallback
 * chain and fills in placeholders. builtIn reads the zh-CN and en-US resources into one shared
 * table on its first call, and lookup serves every message from those texts.
 */
#include "i18n/MessageTable.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

namespace brivane::client {

namespace {

MessageTable::Texts readTexts(const QString &language)
{
    // For example, "en-US" reads ":/i18n/en-US.json". A missing or non-object file gives an empty
    // table and a warning, so every lookup in that language falls through to zh-CN or to the key.
    const QString path = QStringLiteral(":/i18n/%1.json").arg(language);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "[i18n] message table missing:" << path;
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        qWarning().noquote() << "[i18n] message table unreadable:" << path << error.errorString();
        return {};
    }
    MessageTable::Texts texts;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Only string values are kept. Numbers, arrays and nested objects are dropped without a
        // warning.
        if (it.value().isString())
            texts.insert(it.key(), it.value().toString());
    }
    return texts;
}

} // namespace

MessageTable::MessageTable(QHash<QString, Texts> textsByLanguage)
    : m_textsByLanguage(std::move(textsByLanguage))
{
}

const MessageTable &MessageTable::builtIn()
{
    // This function-local static is built on the first call, initialized once even under
    // concurrent calls, and kept until exit.
    static const MessageTable table({
        {kLanguageZhCn, readTexts(kLanguageZhCn)},
        {kLanguageEnUs, readTexts(kLanguageEnUs)},
    });
    return table;
}

QString MessageTable::lookup(const QString &language, const QString &key, const MessageParams &params) const
{
    // QHash::value gives an empty table for a language it lacks, so an unknown code needs no
    // special case and goes straight to the zh-CN fallback.
    QString text = m_textsByLanguage.value(language).value(key);
    if (text.isEmpty())
        text = m_textsByLanguage.value(kLanguageZhCn).value(key);
    if (text.isEmpty())
        text = key;
    for (const auto &[name, value] : params)
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value.toString());
    return text;
}

} // namespace brivane::client
