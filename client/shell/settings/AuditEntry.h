#pragma once

#include "api/ApiEnvelope.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace brivane::client {

// One row of the account's recent audit entries, as the service sends it.
struct AuditEntry
{
    QString id;
    QString result; // "SUCCESS", "BLOCKED" or another value
    QString actionType;
    QDateTime createdAt; // invalid when the service sent none or an unreadable time
    QString userId;
    QString connectionId;
    QString ipAddress;
    std::optional<QString> detail;

    bool operator==(const AuditEntry &) const = default;
};

// The entries of an answer: an empty list for anything but code "0000" with a list as data. Rows that
// are not objects are skipped.
QList<AuditEntry> auditEntriesFrom(const ApiEnvelope &envelope);

// The badge colour of a result.
enum class AuditTone { Success, Blocked, Other };
AuditTone auditToneOf(const QString &result);

// "user: u1  conn: -  ip: 10.0.0.1": an empty value shows as "-".
QString auditIdentityLine(const AuditEntry &entry);

// A time as a local date and time in the interface language's way ("en-US", else Chinese).
QString localDateTimeText(const QDateTime &time, const QString &language);

} // namespace brivane::client
