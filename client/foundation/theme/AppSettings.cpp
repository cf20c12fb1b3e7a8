/*
 * Turns the stored settings JSON into an AppSettings and back. appSettingsFromJson reads each of
 * the five fields through familyOf or sizeOf, which fall back to the defaults, and every size
 * passes through normalizeFontSize, which also serves AppSettingsPatch values given as plain
 * doubles.
 */
#include "theme/AppSettings.h"

#include <cmath>

namespace brivane::client {

namespace {

std::optional<double> numberOf(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    // Text holding a number counts too: " 14 " is trimmed and gives 14, while true, false, null,
    // arrays and objects give nullopt.
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

QString familyOf(const QJsonObject &stored, const QString &key, const QString &fallback)
{
    const QJsonValue value = stored.value(key);
    return value.isString() ? value.toString() : fallback;
}

int sizeOf(const QJsonObject &stored, const QString &key, const FontSizeRule &rule)
{
    // A missing key gives the fallback directly; a present but unusable value, such as null,
    // reaches the same fallback through normalizeFontSize.
    return stored.contains(key) ? normalizeFontSize(stored.value(key), rule) : rule.fallback;
}

} // namespace

int normalizeFontSize(double value, const FontSizeRule &rule)
{
    if (!std::isfinite(value))
        return rule.fallback;
    // Rounds half up: 12.5 gives 13. With kUiFontSizeRule {11, 18, 13}, 20.4 gives 20 and is
    // clamped to 18, and NaN or infinity has already returned 13 above.
    const double rounded = std::floor(value + 0.5);
    if (rounded < rule.minimum)
        return rule.minimum;
    if (rounded > rule.maximum)
        return rule.maximum;
    return int(rounded);
}

int normalizeFontSize(const QJsonValue &value, const FontSizeRule &rule)
{
    const std::optional<double> number = numberOf(value);
    return number ? normalizeFontSize(*number, rule) : rule.fallback;
}

AppSettings appSettingsFromJson(const QJsonObject &stored)
{
    const AppSettings defaults;
    AppSettings settings;
    settings.uiFontSize = sizeOf(stored, QStringLiteral("uiFontSize"), kUiFontSizeRule);
    settings.terminalFontFamily =
        familyOf(stored, QStringLiteral("terminalFontFamily"), defaults.terminalFontFamily);
    settings.terminalFontSize = sizeOf(stored, QStringLiteral("terminalFontSize"), kTerminalFontSizeRule);
    settings.editorFontFamily = familyOf(stored, QStringLiteral("editorFontFamily"), defaults.editorFontFamily);
    settings.editorFontSize = sizeOf(stored, QStringLiteral("editorFontSize"), kEditorFontSizeRule);
    return settings;
}

QJsonObject toJson(const AppSettings &settings)
{
    return QJsonObject{
        {QStringLiteral("uiFontSize"), settings.uiFontSize},
        {QStringLiteral("terminalFontFamily"), settings.terminalFontFamily},
        {QStringLiteral("terminalFontSize"), settings.terminalFontSize},
        {QStringLiteral("editorFontFamily"), settings.editorFontFamily},
        {QStringLiteral("editorFontSize"), settings.editorFontSize},
    };
}

} // namespace brivane::client
