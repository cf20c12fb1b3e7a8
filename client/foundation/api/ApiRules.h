#pragma once

#include "api/ApiEnvelope.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>

namespace brivane::client {

// Query parameters in order; a value that is null, undefined or the empty string is left out,
// 0 and false are kept.
using QueryMap = QList<QPair<QString, QJsonValue>>;

// "?a=1&b=x%20y", or empty when no parameter is left. URI-component encoding.
QString buildQuery(const QueryMap &query);

// The code of a service answer as text: numbers in decimal, a missing code as "".
QString envelopeCode(const QJsonValue &body);

// True when the answer says the sign-in is not (or no longer) accepted.
bool isUnauthorizedEnvelope(const QJsonValue &body);

// What a finished HTTP exchange means for the caller. Texts come from the message table.
struct ReplyOutcome
{
    ApiEnvelope envelope;
    bool expireSession = false;
};
// status: the HTTP status (0 when the exchange failed before one arrived); transportError: the
// failure's own text when it failed.
ReplyOutcome interpretReply(int status, const QString &reasonPhrase, const QByteArray &body,
                            const QString &transportError);

} // namespace brivane::client
