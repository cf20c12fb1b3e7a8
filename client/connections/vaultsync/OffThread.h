#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <type_traits>

namespace brivane::client {

// Tells the event loop's thread that work on the pool has finished.
class OffThreadDone : public QObject
{
    Q_OBJECT
public:
    void finish() { Q_EMIT finished(); }
Q_SIGNALS:
    void finished();
};

// Runs the work on the global thread pool and resumes on the calling thread's event loop. (QFuture
// watchers are not used: they may report a finish twice, which would resume the coroutine twice.)
template<typename Work> QCoro::Task<std::invoke_result_t<Work>> runOffThread(Work work)
{
    using Value = std::invoke_result_t<Work>;
    auto result = std::make_shared<std::optional<Value>>();
    auto *done = new OffThreadDone;
    QThreadPool::globalInstance()->start([result, done, work]() mutable {
        result->emplace(work());
        QMetaObject::invokeMethod(done, &OffThreadDone::finish, Qt::QueuedConnection);
    });
    co_await qCoro(done, &OffThreadDone::finished);
    done->deleteLater();
    co_return std::move(**result);
}

} // namespace brivane::client
