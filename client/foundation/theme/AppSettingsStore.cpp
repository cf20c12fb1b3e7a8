/*
 * Loads the font settings from the key-value storage and writes them back as compact JSON under
 * kAppSettingsStorageKey. The constructor loads once through loadAppSettings. updateSettings
 * builds the next settings from the patch and the current state, writes them, and emits changed()
 * only when a field actually differs.
 */
#include "theme/AppSettingsStore.h"

#include "storage/KeyValueStorage.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace brivane::client {

namespace {

// Any JSON text, not only objects and arrays: wrapping it in an array lets QJsonDocument read scalars too.
std::optional<QJsonValue> parseJson(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &error);
    // Text holding two values, such as "1, 2", parses as an array of two and is rejected like text
    // that is not JSON.
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

} // namespace

AppSettings loadAppSettings(KeyValueStorage &storage)
{
    const std::optional<QString> stored = storage.get(kAppSettingsStorageKey);
    if (!stored)
        return {};
    const std::optional<QJsonValue> value = parseJson(*stored);
    // Only unparsable text is removed. Valid JSON that is not an object, such as a number, yields
    // an empty object and so the defaults, and it stays stored.
    if (!value) {
        (void)storage.remove(kAppSettingsStorageKey);
        return {};
    }
    return appSettingsFromJson(value->toObject());
}

AppSettingsStore::AppSettingsStore(KeyValueStorage &storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_state(loadAppSettings(storage))
{
}

Result<void> AppSettingsStore::updateSettings(const AppSettingsPatch &patch)
{
    AppSettings next;
    next.uiFontSize = patch.uiFontSize ? normalizeFontSize(*patch.uiFontSize, kUiFontSizeRule)
                                       : m_state.uiFontSize;
    next.terminalFontFamily = patch.terminalFontFamily.value_or(m_state.terminalFontFamily);
    next.terminalFontSize = patch.terminalFontSize
                                ? normalizeFontSize(*patch.terminalFontSize, kTerminalFontSizeRule)
                                : m_state.terminalFontSize;
    next.editorFontFamily = patch.editorFontFamily.value_or(m_state.editorFontFamily);
    next.editorFontSize = patch.editorFontSize ? normalizeFontSize(*patch.editorFontSize, kEditorFontSizeRule)
                                               : m_state.editorFontSize;

    // All five fields are written, not only the patched ones, so the stored record is complete
    // after every call.
    const QString text = QString::fromUtf8(QJsonDocument(toJson(next)).toJson(QJsonDocument::Compact));
    // The write happens even when nothing changed, and its result is checked only after the state
    // has been updated.
    Result<void> written = m_storage.set(kAppSettingsStorageKey, text);

    if (next != m_state) {
        m_state = next;
        emit changed();
    }
    if (!written)
        return fail(QStringLiteral("Settings could not be saved: %1").arg(written.error()));
    return {};
}

} // namespace brivane::client
