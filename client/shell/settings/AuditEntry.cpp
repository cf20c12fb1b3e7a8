/*
 * Turns an audit-log answer into AuditEntry values and formats parts of them for display.
 * auditEntriesFrom walks the answer's data array and reads each object's fields through the
 * helpers below. It leaves empty strings and invalid times in place, and the display functions
 * cope with them. auditToneOf, auditIdentityLine and localDateTimeText each work on one value of
 * an entry and share no state.
 */
#include "settings/AuditEntry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>

namespace brivane::client {
namespace {

// A string is returned as it is. A number is written with up to 16 significant digits, so an id of
// 123456789 keeps every digit instead of becoming "1.23457e+08". A missing, null, boolean, array
// or object value gives an empty string.
QString textField(const QJsonObject &object, const QString &name)
{
    const QJsonValue value = object.value(name);
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 16);
    return {};
}

// A number counts as milliseconds since the epoch in UTC, with any fraction truncated. Anything
// else is parsed as ISO text with milliseconds, and a non-string or unreadable value gives an
// invalid QDateTime.
QDateTime timeField(const QJsonValue &value)
{
    if (value.isDouble())
        return QDateTime::fromMSecsSinceEpoch(qint64(value.toDouble()), QTimeZone::utc());
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

QString orDash(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("-") : value;
}

} // namespace

QList<AuditEntry> auditEntriesFrom(const ApiEnvelope &envelope)
{
    QList<AuditEntry> entries;
    // A missing or non-array payload gives an empty list rather than an error, so callers never
    // need to tell the two apart.
    if (!envelope.hasData() || !envelope.data.isArray())
        return entries;
    for (const QJsonValue &row : envelope.data.toArray()) {
        if (!row.isObject())
            continue;
        const QJsonObject object = row.toObject();
        AuditEntry entry;
        entry.id = textField(object, QStringLiteral("id"));
        entry.result = textField(object, QStringLiteral("result"));
        entry.actionType = textField(object, QStringLiteral("actionType"));
        entry.createdAt = timeField(object.value(QStringLiteral("createdAt")));
        entry.userId = textField(object, QStringLiteral("userId"));
        entry.connectionId = textField(object, QStringLiteral("connectionId"));
        entry.ipAddress = textField(object, QStringLiteral("ipAddress"));
        // An empty or absent detail leaves the optional unset, so an entry never holds an empty
        // detail string.
        const QString detail = textField(object, QStringLiteral("detail"));
        if (!detail.isEmpty())
            entry.detail = detail;
        entries.append(entry);
    }
    return entries;
}

AuditTone auditToneOf(const QString &result)
{
    if (result == QLatin1String("SUCCESS"))
        return AuditTone::Success;
    if (result == QLatin1String("BLOCKED"))
        return AuditTone::Blocked;
    return AuditTone::Other;
}

QString auditIdentityLine(const AuditEntry &entry)
{
    return QStringLiteral("user: %1  conn: %2  ip: %3")
        .arg(orDash(entry.userId), orDash(entry.connectionId), orDash(entry.ipAddress));
}

QString localDateTimeText(const QDateTime &time, const QString &language)
{
    // An invalid time, such as a missing createdAt, shows as "-".
    if (!time.isValid())
        return QStringLiteral("-");
    // Only the exact string "en-US" picks the US English locale; any other value, the empty string
    // included, gets Chinese formatting.
    const QLocale locale(language == QLatin1String("en-US") ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                            : QLocale(QLocale::Chinese, QLocale::China));
    // The time is converted to the machine's zone before it is formatted, so a UTC epoch value
    // shows as local time.
    return locale.toString(time.toLocalTime(), QLocale::ShortFormat);
}

} // namespace brivane::client
