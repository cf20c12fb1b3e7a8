#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace brivane::client {

struct ThemeColors;

// How the monitor writes its figures. A figure that is missing (or, for sizes, zero) is written "-".
namespace monitorFormat {

inline const QString MISSING = QStringLiteral("-");

// "2.0 GB" from 1024 MB up, otherwise whole MB: "512 MB".
QString memory(std::optional<double> megabytes);
// The size as the service gave it: "45.2 GB".
QString disk(std::optional<double> gigabytes);
// A whole percentage: "70%".
QString percent(std::optional<double> value);
// A process figure as the service gave it: "12.5%".
QString processPercent(std::optional<double> value);

inline const QColor HIGH = QColor(QStringLiteral("#ef4444"));
inline const QColor RAISED = QColor(QStringLiteral("#f59e0b"));
// Red from 85 %, amber from 70 %, otherwise the accent; dim when the host gave no figure.
QColor gaugeColor(std::optional<double> percent, const ThemeColors &colors);
// How far a gauge is filled, 0–100.
double gaugeFill(std::optional<double> percent);

} // namespace monitorFormat

} // namespace brivane::client
