/*
 * Loads recent audit entries through an injected fetch function and publishes them, with a loading
 * flag, through state() and changed. Each request gets a number from m_request. A reply is applied
 * only if its number is still the latest, which is how refresh and abandon drop stale answers.
 */
#include "settings/RecentAuditStore.h"

#include "api/ApiClient.h"

#include <QPointer>

namespace brivane::client {

RecentAuditStore::Fetch RecentAuditStore::fromApi(ApiClient &api)
{
    // Captures api by reference; hence the rule that the client must outlive every request.
    return [&api] {
        return api.apiGet(QStringLiteral("/api/v1/audit_logs/recent"),
                          {{QStringLiteral("limit"), QString::number(LIMIT)}});
    };
}

RecentAuditStore::RecentAuditStore(Fetch fetch, QObject *parent) : QObject(parent), m_fetch(std::move(fetch))
{
}

void RecentAuditStore::refresh()
{
    // The number is taken before loading is set, so any reply still in flight is already stale
    // when listeners see loading.
    const quint64 request = ++m_request;
    m_state.loading = true;
    Q_EMIT changed();
    load(request);
}

void RecentAuditStore::abandon()
{
    // The counter moves even when idle, so a reply that is about to land can never apply.
    ++m_request;
    if (!m_state.loading)
        return;
    m_state.loading = false;
    Q_EMIT changed();
}

QCoro::Task<> RecentAuditStore::load(quint64 request)
{
    // The QPointer notices that the store was destroyed while the coroutine was suspended, before
    // m_request is read.
    QPointer<RecentAuditStore> self(this);
    ApiEnvelope envelope;
    // With no fetch function a default-constructed envelope is parsed instead.
    if (m_fetch)
        envelope = co_await m_fetch();
    if (!self || request != m_request)
        co_return;
    m_state.loading = false;
    m_state.entries = auditEntriesFrom(envelope);
    Q_EMIT changed();
}

} // namespace brivane::client
