#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

namespace brivane::client {

// Bytes per second over the last few seconds of progress reports, so that the speed shown follows the
// link rather than the whole transfer's average.
class RateMeter
{
public:
    static constexpr qint64 WINDOW_MS = 3000;

    // `bytes`: the running total at `atMs`.
    void record(qint64 atMs, qint64 bytes);
    void reset() { m_samples.clear(); }
    // Nothing until two reports at least 200 ms apart.
    std::optional<double> bytesPerSecond() const;

private:
    struct Sample
    {
        qint64 atMs;
        qint64 bytes;
    };
    QList<Sample> m_samples;
};

// Seconds left for `remaining` bytes at `bytesPerSecond`; nothing without a speed.
std::optional<qint64> secondsLeft(qint64 remaining, std::optional<double> bytesPerSecond);

} // namespace brivane::client
