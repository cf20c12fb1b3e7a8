#pragma once

#include "api/ApiEnvelope.h"
#include "settings/AuditEntry.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>

namespace brivane::client {

class ApiClient;

// The account's recent audit entries for the settings dialog. Each refresh asks anew; the answer of a
// request that was abandoned or overtaken by a newer one is dropped.
class RecentAuditStore : public QObject
{
    Q_OBJECT
public:
    static constexpr int LIMIT = 20;

    using Fetch = std::function<QCoro::Task<ApiEnvelope>()>;
    // GET /api/v1/audit_logs/recent with limit 20. The client must outlive every request.
    static Fetch fromApi(ApiClient &api);

    struct State
    {
        bool loading = false;
        QList<AuditEntry> entries;
    };

    explicit RecentAuditStore(Fetch fetch, QObject *parent = nullptr);

    const State &state() const { return m_state; }

    void refresh();
    // Forgets the request in flight: its answer will not be taken, and loading ends.
    void abandon();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> load(quint64 request);

    Fetch m_fetch;
    State m_state;
    quint64 m_request = 0;
};

} // namespace brivane::client
