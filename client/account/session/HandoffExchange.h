#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

namespace brivane::client {

class ApiClient;

// The code exchange of the desktop hand-off: the app trades the code from its corvane:// link and the
// verifier it kept for the sign-in result. A raw call to the web site like the poll: no authorisation, no
// cookies, a numeric `code`, its own time-out, and none of the API client's sign-out rules.
struct HandoffExchange
{
    static constexpr int TIMEOUT_MS = 15000;

    enum class Outcome {
        SignedIn, // `result` holds the sign-in result
        Refused, // HTTP 400: wrong, used or expired code or verifier
        Failed, // no answer, a time-out, or one that cannot be read
    };
    struct Answer
    {
        Outcome outcome = Outcome::Failed;
        QJsonObject result;
    };

    // POST "/api/corvane-server/auth/desktop-session" on the web site with
    // {"request_id", "code", "code_verifier"}.
    static QCoro::Task<Answer> run(ApiClient &api, QUrl endpoint, QString requestId, QString code,
                                   QString verifier, int timeoutMs = TIMEOUT_MS);
};

} // namespace brivane::client
