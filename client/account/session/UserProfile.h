#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace brivane::client {

// The signed-in user as the service describes them. The whole object the service sent is kept.
struct UserProfile
{
    QJsonObject fields;

    QString id() const { return fields.value(QStringLiteral("id")).toVariant().toString(); }
    QString email() const { return fields.value(QStringLiteral("email")).toString(); }
    QString displayName() const { return fields.value(QStringLiteral("displayName")).toString(); }
    int status() const { return fields.value(QStringLiteral("status")).toInt(1); }
    // The display name, or the e-mail when it is empty.
    QString shownName() const { return displayName().isEmpty() ? email() : displayName(); }

    bool operator==(const UserProfile &) const = default;
};

} // namespace brivane::client
