#pragma once

#include "model/ConnectionRecord.h"

#include <QList>
#include <QLocale>
#include <QString>

namespace brivane::client {

// How the host inventory groups, offers and filters connections. Its notion of the default group is
// looser than the store's: any letter case and the Chinese name count too.
namespace inventory {

inline const QString ALL_GROUPS = QStringLiteral("__all__");
inline const QString DEFAULT_GROUP = QStringLiteral("default");

// Trimmed and lower-cased: empty, "默认分组", "default group" or "default".
bool isDefaultGroup(const QString &group);
// DEFAULT_GROUP for the default group, otherwise the trimmed name.
QString normalizedGroup(const QString &group);
// What a person reads for a normalised group: defaultLabel for the default group.
QString shownGroup(const QString &normalized, const QString &defaultLabel);

struct GroupOption
{
    QString value; // ALL_GROUPS or a normalised group
    QString label;

    bool operator==(const GroupOption &) const = default;
};

// "All groups" first, then each group that occurs once, sorted by its shown name in the locale's order;
// only the default group when there are no connections.
QList<GroupOption> groupOptions(const QList<ConnectionRecord> &connections, const QString &allLabel,
                                const QString &defaultLabel, const QLocale &locale = QLocale());

// A filter value left over from an older version or another language: "全部分组" and "All groups" become
// ALL_GROUPS, any default-group name DEFAULT_GROUP.
QString normalizedFilter(const QString &filter);

struct Query
{
    QString search;
    QString group = ALL_GROUPS;
};

// The connections the query lists, in the order given. The search text matches anywhere in name, host,
// user and shown group joined by blanks, in any letter case.
QList<ConnectionRecord> filterConnections(const QList<ConnectionRecord> &connections, const Query &query,
                                          const QString &defaultLabel);

// The filter to show after a connection moved from one group to another: the new group when the filter
// showed the old one, so the connection stays in view; otherwise the filter as it was.
QString filterAfterMove(const QString &filter, const QString &oldGroup, const QString &newGroup);

} // namespace inventory
} // namespace brivane::client
