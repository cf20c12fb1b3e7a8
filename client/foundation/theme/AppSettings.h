#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace brivane::client {

inline const QString kAppSettingsStorageKey = QStringLiteral("corvane_app_settings");
inline const QString kDefaultFontFamily = QStringLiteral("JetBrains Mono");

// A size in pixels with its allowed range and the value used when the stored one is not a number.
struct FontSizeRule
{
    int minimum;
    int maximum;
    int fallback;
};

inline constexpr FontSizeRule kUiFontSizeRule{11, 18, 13};
inline constexpr FontSizeRule kTerminalFontSizeRule{10, 24, 13};
inline constexpr FontSizeRule kEditorFontSizeRule{10, 24, 13};

struct AppSettings
{
    int uiFontSize = kUiFontSizeRule.fallback;
    QString terminalFontFamily = kDefaultFontFamily;
    int terminalFontSize = kTerminalFontSizeRule.fallback;
    QString editorFontFamily = kDefaultFontFamily;
    int editorFontSize = kEditorFontSizeRule.fallback;

    bool operator==(const AppSettings &) const = default;
};

// A partial record for updateSettings: absent fields keep their current value.
struct AppSettingsPatch
{
    std::optional<double> uiFontSize;
    std::optional<QString> terminalFontFamily;
    std::optional<double> terminalFontSize;
    std::optional<QString> editorFontFamily;
    std::optional<double> editorFontSize;
};

// A number, or a text holding one, rounded half up and clamped into the rule's range; anything that is not
// a finite number (other text, true/false, null, arrays, objects) gives the rule's fallback.
int normalizeFontSize(const QJsonValue &value, const FontSizeRule &rule);
int normalizeFontSize(double value, const FontSizeRule &rule);

// The defaults with the stored fields laid over them and the sizes normalised. A family that is not text
// keeps its default.
AppSettings appSettingsFromJson(const QJsonObject &stored);
QJsonObject toJson(const AppSettings &settings);

} // namespace brivane::client
