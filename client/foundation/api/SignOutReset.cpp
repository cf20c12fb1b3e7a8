/*
 * Runs the sign-out sequence over the registered stores. Each registrant is stored under an
 * increasing id, and its Remove function filters by that id, so it stays valid while others come
 * and go. The QPointer makes a Remove called after this object is gone do nothing. A reset started
 * during a running one returns at once.
 */
#include "api/SignOutReset.h"

#include "api/ApiClient.h"
#include "api/ServiceSession.h"

#include <QPointer>

#include <algorithm>

namespace brivane::client {

SignOutReset::SignOutReset(ApiClient &api, ServiceSession &session)
    : QObject(&api), m_api(api), m_session(session)
{
}

SignOutReset::Remove SignOutReset::add(Registrant registrant)
{
    // Ids only grow and are never reused, so a stale Remove can never take out a later registrant.
    const int id = m_nextId++;
    m_registrants.append({id, std::move(registrant)});
    QPointer<SignOutReset> self(this);
    return [self, id] {
        if (self)
            self->m_registrants.removeIf([id](const auto &entry) { return entry.first == id; });
    };
}

void SignOutReset::forEachRegistrant(const std::function<void(const Registrant &)> &step)
{
    // A registrant that goes away during the reset (a view closed by another's clearing) is skipped.
    QList<int> ids;
    // The ids are taken first and each is looked up again before its call. A registrant added
    // during the pass is not called in it.
    for (const auto &entry : std::as_const(m_registrants))
        ids.append(entry.first);
    for (const int id : ids) {
        const auto it = std::find_if(m_registrants.cbegin(), m_registrants.cend(),
                                     [id](const auto &entry) { return entry.first == id; });
        if (it != m_registrants.cend()) {
            // A copy keeps the functions alive even if the step removes this registrant from the
            // list.
            const Registrant registrant = it->second;
            step(registrant);
        }
    }
}

void SignOutReset::run(Cause cause)
{
    // A sign-out asked for by a step of the running one is that same sign-out.
    if (m_running)
        return;
    m_running = true;
    m_cause = cause;
    // Disarming comes first, so 401 answers to the requests sent below cannot start a second
    // sign-out.
    m_session.disarmExpiry();

    const auto token = m_session.getAccessToken();
    // With no token there is nothing to send under, so only the clearing runs.
    if (token && !token->isEmpty()) {
        forEachRegistrant([](const Registrant &registrant) {
            if (registrant.sendRequests)
                registrant.sendRequests();
        });
        if (cause == Cause::OWN)
            m_api.sendKeepaliveAfterPending(m_api.keepaliveRequest(LOGOUT_PATH));
    }

    // The token is cleared only after keepaliveRequest has been built, because that request
    // carries the token held when it is built.
    m_session.clearAccessToken();
    forEachRegistrant([](const Registrant &registrant) {
        if (registrant.clear)
            registrant.clear();
    });
    m_running = false;
}

} // namespace brivane::client
