/*
 * Records which host operations a window may call and, per operation, the URL globs that bound its
 * "url" argument. fromJson() builds the set from configuration, and HostBridge consults check()
 * before running an operation.
 */
#include "bridge/PermissionSet.h"

#include <QJsonValue>

namespace brivane::host {

void PermissionSet::allow(const QString &operation, const QStringList &urlPatterns)
{
    // "*" matches any run of characters, "/" included; everything else matches itself.
    QList<QRegularExpression> scope;
    for (const QString &pattern : urlPatterns) {
        QStringList parts = pattern.split(QLatin1Char('*'));
        for (QString &part : parts)
            part = QRegularExpression::escape(part);
        scope.append(QRegularExpression(QStringLiteral("\\A%1\\z").arg(parts.join(QStringLiteral(".*"))),
                                        QRegularExpression::DotMatchesEverythingOption));
    }
    // A repeated operation replaces its earlier patterns rather than adding to them.
    m_entries.insert(operation, scope);
}

Result<void> PermissionSet::check(const QString &operation, const QJsonObject &args) const
{
    const auto it = m_entries.constFind(operation);
    if (it == m_entries.cend())
        return fail(QStringLiteral("%1 not allowed: the operation is not in the window's permission set").arg(operation));
    // An entry with no patterns allows any arguments.
    if (it->isEmpty())
        return {};
    // A missing or non-string url reads as an empty string, which only a pattern such as "*"
    // matches.
    const QString url = args.value(QStringLiteral("url")).toString();
    for (const QRegularExpression &pattern : *it) {
        if (pattern.match(url).hasMatch())
            return {};
    }
    return fail(QStringLiteral("%1 not allowed: the URL is outside the permitted scope").arg(operation));
}

Result<PermissionSet> PermissionSet::fromJson(const QJsonArray &entries)
{
    PermissionSet set;
    for (const QJsonValue &entry : entries) {
        if (entry.isString()) {
            set.allow(entry.toString());
            continue;
        }
        const QJsonObject object = entry.toObject();
        const QString operation = object.value(QStringLiteral("operation")).toString();
        if (!entry.isObject() || operation.isEmpty())
            return fail(QStringLiteral("permission entries must be names or objects with an \"operation\""));
        QStringList patterns;
        for (const QJsonValue &pattern : object.value(QStringLiteral("urls")).toArray())
            patterns.append(pattern.toString());
        set.allow(operation, patterns);
    }
    return set;
}

} // namespace brivane::host
