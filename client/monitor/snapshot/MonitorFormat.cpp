/*
 * Turns optional monitor figures into display text, gauge colours and fill levels. Each function
 * answers "-", the dim colour or 0 when a figure is missing.
 */
#include "snapshot/MonitorFormat.h"

#include "theme/ThemePalettes.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace brivane::client::monitorFormat {

QString memory(std::optional<double> megabytes)
{
    // Zero counts as missing, like no figure at all. 1536 MB gives "1.5 GB", and 512.4 MB gives
    // "512 MB".
    if (!megabytes || *megabytes == 0)
        return MISSING;
    if (*megabytes >= 1024)
        return QString::number(*megabytes / 1024, 'f', 1) + QStringLiteral(" GB");
    return QString::number(qRound64(*megabytes)) + QStringLiteral(" MB");
}

QString disk(std::optional<double> gigabytes)
{
    if (!gigabytes || *gigabytes == 0)
        return MISSING;
    // QString::number keeps up to six significant digits, so 45.2 gives "45.2 GB".
    return QString::number(*gigabytes) + QStringLiteral(" GB");
}

QString percent(std::optional<double> value)
{
    if (!value)
        return MISSING;
    // The value is rounded to the nearest whole number, with halves going up: 69.5 gives "70%".
    return QString::number(qRound64(*value)) + QLatin1Char('%');
}

QString processPercent(std::optional<double> value)
{
    if (!value)
        return MISSING;
    return QString::number(*value) + QLatin1Char('%');
}

QColor gaugeColor(std::optional<double> percent, const ThemeColors &colors)
{
    if (!percent)
        return colors.textDim.color;
    // 85.0 gives HIGH, 84.9 gives RAISED and 69.9 the accent colour.
    if (*percent >= 85)
        return HIGH;
    if (*percent >= 70)
        return RAISED;
    return colors.accent.color;
}

double gaugeFill(std::optional<double> percent)
{
    // 112 is clamped to 100 and -3 to 0; a missing figure fills nothing.
    return percent ? std::clamp(*percent, 0.0, 100.0) : 0.0;
}

} // namespace brivane::client::monitorFormat
