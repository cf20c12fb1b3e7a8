/*
 * Pure functions that normalise group names, build the group picker's options and apply a
 * search-and-group query to the connection list. Each comparison first passes names through
 * normalizedGroup, so spelling variants of the default group collapse to DEFAULT_GROUP. shownGroup
 * turns that value back into the caller's label only for display and for search.
 */
#include "inventory/InventoryFilter.h"

#include <QCollator>
#include <QSet>

#include <algorithm>

namespace brivane::client::inventory {

bool isDefaultGroup(const QString &group)
{
    // Lower-casing makes "Default", "DEFAULT GROUP" and " default " all match.
    const QString key = group.trimmed().toLower();
    return key.isEmpty() || key == QStringLiteral("默认分组") || key == QLatin1String("default group") ||
        key == DEFAULT_GROUP;
}

QString normalizedGroup(const QString &group)
{
    return isDefaultGroup(group) ? DEFAULT_GROUP : group.trimmed();
}

QString shownGroup(const QString &normalized, const QString &defaultLabel)
{
    return normalized == DEFAULT_GROUP ? defaultLabel : normalized;
}

QList<GroupOption> groupOptions(const QList<ConnectionRecord> &connections, const QString &allLabel,
                                const QString &defaultLabel, const QLocale &locale)
{
    QList<GroupOption> groups;
    QSet<QString> seen;
    for (const ConnectionRecord &connection : connections) {
        const QString group = normalizedGroup(connection.group);
        if (!seen.contains(group)) {
            seen.insert(group);
            // The first occurrence wins, so groups "web", "" and "Default" yield one default
            // entry.
            groups.append({group, shownGroup(group, defaultLabel)});
        }
    }
    // With no connections the picker still offers the default group.
    if (connections.isEmpty())
        groups.append({DEFAULT_GROUP, defaultLabel});
    const QCollator collator(locale);
    // The sort is stable, so two groups with the same label keep the order in which they were
    // first seen.
    std::stable_sort(groups.begin(), groups.end(), [&collator](const GroupOption &a, const GroupOption &b) {
        return collator.compare(a.label, b.label) < 0;
    });
    // Prepended after sorting so the all-groups entry stays first whatever its label.
    groups.prepend({ALL_GROUPS, allLabel});
    return groups;
}

QString normalizedFilter(const QString &filter)
{
    // Exact comparison here; any other text goes through the default-group check.
    if (filter == ALL_GROUPS || filter == QStringLiteral("全部分组") || filter == QLatin1String("All groups"))
        return ALL_GROUPS;
    return normalizedGroup(filter);
}

QList<ConnectionRecord> filterConnections(const QList<ConnectionRecord> &connections, const Query &query,
                                          const QString &defaultLabel)
{
    const QString needle = query.search.trimmed().toLower();
    const QString group = normalizedFilter(query.group);
    const bool anyGroup = group == ALL_GROUPS;
    const QChar blank(QLatin1Char(' '));
    QList<ConnectionRecord> listed;
    // One buffer is reused across iterations instead of building a new string per connection.
    QString haystack;
    for (const ConnectionRecord &connection : connections) {
        const QString own = normalizedGroup(connection.group);
        if (!anyGroup && own != group)
            continue;
        if (!needle.isEmpty()) {
            haystack.clear();
            haystack += connection.name;
            haystack += blank;
            haystack += connection.host;
            haystack += blank;
            haystack += connection.username;
            haystack += blank;
            // Uses the shown label, so typing the translated default-group name finds connections
            // in the default group.
            haystack += shownGroup(own, defaultLabel);
            if (!haystack.toLower().contains(needle))
                continue;
        }
        listed.append(connection);
    }
    return listed;
}

QString filterAfterMove(const QString &filter, const QString &oldGroup, const QString &newGroup)
{
    const QString shown = normalizedFilter(filter);
    // For example, filter "web" and a move from " web" to "" gives DEFAULT_GROUP. A filter on some
    // other group, or on all groups, comes back normalised but otherwise unchanged.
    return shown == normalizedGroup(oldGroup) ? normalizedGroup(newGroup) : shown;
}

} // namespace brivane::client::inventory
