#pragma once

#include "Result.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace brivane::host {

// What the window's page may call among the host's service operations. An entry may narrow an
// operation to URLs matching glob patterns ("https://*"), checked against its "url" argument.
class PermissionSet
{
public:
    void allow(const QString &operation, const QStringList &urlPatterns = {});
    bool allows(const QString &operation) const { return m_entries.contains(operation); }
    // Ok when the operation is listed and its arguments fall inside the entry's scope.
    Result<void> check(const QString &operation, const QJsonObject &args) const;

    // Entries are operation names, or objects {"operation": name, "urls": [patterns]}.
    static Result<PermissionSet> fromJson(const QJsonArray &entries);

private:
    QHash<QString, QList<QRegularExpression>> m_entries;
};

} // namespace brivane::host
