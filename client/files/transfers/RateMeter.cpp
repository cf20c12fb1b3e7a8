/*
 * Keeps timed running totals in a short list trimmed to the window and derives the speed from its
 * first and last samples; secondsLeft turns that speed into a whole-second estimate.
 */
#include "transfers/RateMeter.h"

#include <cmath>

namespace brivane::client {

void RateMeter::record(qint64 atMs, qint64 bytes)
{
    // Two reports in the same millisecond share one sample that holds the later total.
    if (!m_samples.isEmpty() && m_samples.last().atMs == atMs) {
        m_samples.last().bytes = bytes;
        return;
    }
    m_samples.append({atMs, bytes});
    // Keep one sample older than the window so the window is always fully measured.
    while (m_samples.size() > 2 && m_samples[1].atMs <= atMs - WINDOW_MS)
        m_samples.removeFirst();
}

std::optional<double> RateMeter::bytesPerSecond() const
{
    if (m_samples.size() < 2)
        return std::nullopt;
    const Sample &first = m_samples.first();
    const Sample &last = m_samples.last();
    const qint64 span = last.atMs - first.atMs;
    // Example: 1 000 000 bytes more over 2500 ms gives 400 000 bytes per second; a span under 200
    // ms gives nothing.
    if (span < 200)
        return std::nullopt;
    return double(last.bytes - first.bytes) * 1000.0 / double(span);
}

std::optional<qint64> secondsLeft(qint64 remaining, std::optional<double> bytesPerSecond)
{
    if (!bytesPerSecond || *bytesPerSecond <= 0)
        return std::nullopt;
    // Rounds up and treats a negative remainder as 0: 1000 bytes at 300 bytes per second gives 4
    // seconds.
    return qint64(std::ceil(double(qMax<qint64>(remaining, 0)) / *bytesPerSecond));
}

} // namespace brivane::client
