#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace brivane::client {

// One of the busiest processes on the host.
struct MonitorProcess
{
    qint64 pid = 0;
    QString command;
    std::optional<double> cpuPercent;
    std::optional<double> memoryPercent;

    bool operator==(const MonitorProcess &) const = default;
};

// A host's figures at one moment. Every figure the host did not give is empty, never zero.
struct MonitorSnapshot
{
    std::optional<QString> hostname;
    std::optional<QString> os;
    std::optional<QString> uptime;
    std::optional<QString> loadAverage;
    std::optional<int> cpuCores;

    std::optional<double> memoryUsedPercent;
    std::optional<double> memoryUsedMb;
    std::optional<double> memoryTotalMb;
    std::optional<double> memoryAvailableMb;

    std::optional<QString> diskMount;
    std::optional<double> diskUsedPercent;
    std::optional<double> diskUsedGb;
    std::optional<double> diskTotalGb;
    std::optional<double> diskAvailableGb;

    // In the service's order, busiest first.
    QList<MonitorProcess> topProcesses;

    // When the answer arrived; the service collects the figures just before it answers.
    QDateTime takenAt;

    // The service's `data`. Blank texts and values of the wrong type count as missing.
    static MonitorSnapshot fromService(const QJsonObject &data, const QDateTime &takenAt);

    bool operator==(const MonitorSnapshot &) const = default;
};

} // namespace brivane::client
