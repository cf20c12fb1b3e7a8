#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <optional>

namespace brivane::client {

// A result that any number of coroutines can wait for; the first finish() decides it. Waiters must
// keep the object alive (hold it by shared_ptr) until they resume.
class SharedOutcome : public QObject
{
    Q_OBJECT
public:
    bool isDone() const { return m_value.has_value(); }
    void finish(int value);
    // At once when already decided.
    QCoro::Task<int> wait();

Q_SIGNALS:
    void finished(int value);

private:
    std::optional<int> m_value;
};

} // namespace brivane::client
