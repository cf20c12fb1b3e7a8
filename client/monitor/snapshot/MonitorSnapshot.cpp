/*
 * Builds a MonitorSnapshot from the service's JSON object and turns each expected key into an
 * optional field. A missing, mistyped or blank value becomes empty rather than a default. The time
 * the figures were taken comes from the caller, not from the data.
 */
#include "snapshot/MonitorSnapshot.h"

#include <QJsonArray>

#include <cmath>

namespace brivane::client {

namespace {

// Only strings with some non-blank content count, and they come back trimmed: "  " gives nothing,
// and " Ubuntu " gives "Ubuntu".
std::optional<QString> text(const QJsonObject &data, const char *key)
{
    const QJsonValue value = data.value(QLatin1String(key));
    if (!value.isString() || value.toString().trimmed().isEmpty())
        return std::nullopt;
    return value.toString().trimmed();
}

// Only JSON numbers count, so a numeric string such as "42" is rejected, and so is a non-finite
// value.
std::optional<double> number(const QJsonObject &data, const char *key)
{
    const QJsonValue value = data.value(QLatin1String(key));
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

} // namespace

MonitorSnapshot MonitorSnapshot::fromService(const QJsonObject &data, const QDateTime &takenAt)
{
    MonitorSnapshot snapshot;
    snapshot.hostname = text(data, "hostname");
    snapshot.os = text(data, "os");
    snapshot.uptime = text(data, "uptime");
    snapshot.loadAverage = text(data, "loadAverage");
    // The int conversion drops any fraction, so 3.9 cores gives 3.
    if (const auto cores = number(data, "cpuCores"))
        snapshot.cpuCores = int(*cores);
    snapshot.memoryUsedPercent = number(data, "memoryUsedPercent");
    snapshot.memoryUsedMb = number(data, "memoryUsedMb");
    snapshot.memoryTotalMb = number(data, "memoryTotalMb");
    snapshot.memoryAvailableMb = number(data, "memoryAvailableMb");
    snapshot.diskMount = text(data, "diskMount");
    snapshot.diskUsedPercent = number(data, "diskUsedPercent");
    snapshot.diskUsedGb = number(data, "diskUsedGb");
    snapshot.diskTotalGb = number(data, "diskTotalGb");
    snapshot.diskAvailableGb = number(data, "diskAvailableGb");
    // An absent or non-array key yields an empty array, so there are no processes.
    for (const QJsonValue &entry : data.value(QStringLiteral("topProcesses")).toArray()) {
        const QJsonObject process = entry.toObject();
        // Non-object entries turn into empty objects, so they are skipped together with "{}".
        if (process.isEmpty())
            continue;
        // The pid is 0 when it is absent or not a whole number, and the command is empty when it
        // is not a string.
        snapshot.topProcesses.append({process.value(QStringLiteral("pid")).toInteger(),
                                      process.value(QStringLiteral("command")).toString(),
                                      number(process, "cpuPercent"), number(process, "memoryPercent")});
    }
    snapshot.takenAt = takenAt;
    return snapshot;
}

} // namespace brivane::client
