/*
 * Holds one int that the first finish call decides and emits once; wait returns the stored value
 * at once, or suspends on the finished signal.
 */
#include "store/SharedOutcome.h"

#include <qcoro/qcorosignal.h>

namespace brivane::client {

void SharedOutcome::finish(int value)
{
    if (m_value)
        return;
    m_value = value;
    Q_EMIT finished(value);
}

QCoro::Task<int> SharedOutcome::wait()
{
    if (m_value)
        co_return *m_value;
    co_return co_await qCoro(this, &SharedOutcome::finished);
}

} // namespace brivane::client
