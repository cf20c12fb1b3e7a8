#pragma once

#include <QList>
#include <QObject>

#include <functional>

namespace brivane::client {

class ApiClient;
class ServiceSession;

// The one reset that every sign-out runs, the user's own and an expired one alike. Each store that
// holds a user's data (connections, terminals, file tabs, context tags, conversations, the vault
// password) registers with it. A reset runs in this order:
//   1. while the token still holds, each registrant sends the requests that must still reach the
//      service (disconnects, closing terminals) as keep-alive requests;
//   2. on the user's own sign-out, POST "/api/v1/auth/logout", also keep-alive so that closing the
//      window right after still revokes the token, and sent once the requests of step 1 have finished,
//      so that they are not refused for a token already revoked;
//   3. the token is dropped and each registrant clears what it holds.
// From its start until the next sign-in no answer (a 401 included) can start another sign-out.
class SignOutReset : public QObject
{
    Q_OBJECT
public:
    static inline const QString LOGOUT_PATH = QStringLiteral("/api/v1/auth/logout");

    enum class Cause { OWN, EXPIRED };

    struct Registrant
    {
        std::function<void()> sendRequests; // may be empty
        std::function<void()> clear;
    };
    using Remove = std::function<void()>;

    SignOutReset(ApiClient &api, ServiceSession &session);

    // Registrants run in the order they were added; the function given back takes one out again.
    Remove add(Registrant registrant);
    void run(Cause cause);
    bool running() const { return m_running; }
    // Why the running (or last) reset runs.
    Cause cause() const { return m_cause; }

private:
    void forEachRegistrant(const std::function<void(const Registrant &)> &step);

    ApiClient &m_api;
    ServiceSession &m_session;
    QList<std::pair<int, Registrant>> m_registrants;
    int m_nextId = 0;
    bool m_running = false;
    Cause m_cause = Cause::OWN;
};

} // namespace brivane::client
