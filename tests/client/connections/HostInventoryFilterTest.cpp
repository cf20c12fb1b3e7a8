// The host inventory's grouping and filtering: which groups are offered, which filter values are
// understood, and which connections a search and a group list.
#include "inventory/InventoryFilter.h"

#include <gtest/gtest.h>

using namespace brivane::client;
using namespace brivane::client::inventory;

namespace {

// The filter functions take these labels as arguments, so the tests can compare results against
// plain English text.
const QString kDefault = QStringLiteral("Default group");
const QString kAll = QStringLiteral("All groups");

// Sets id, name, host, username and group. Every other field keeps its default value.
ConnectionRecord record(const char *id, const char *name, const char *host, const char *user,
                        const QString &group)
{
    ConnectionRecord connection;
    connection.id = QLatin1String(id);
    connection.name = QLatin1String(name);
    connection.host = QLatin1String(host);
    connection.username = QLatin1String(user);
    connection.group = group;
    return connection;
}

// The groups vary on purpose. Ids 2 and 5 both name the default group, one in odd case with blanks
// and one in Chinese. Ids 1 and 4 differ only by a trailing blank. Id 6 starts with Ä, to test
// locale sorting.
const QList<ConnectionRecord> kConnections = {
    record("1", "web-prod", "10.0.0.5", "deploy", QStringLiteral("Production")),
    record("2", "db", "10.0.0.6", "postgres", QStringLiteral(" Default Group ")),
    record("3", "staging", "stage.example.org", "ops", QStringLiteral("staging")),
    record("4", "cache", "10.0.1.20", "redis", QStringLiteral("Production ")),
    record("5", "ci", "10.0.2.4", "runner", QStringLiteral("默认分组")),
    record("6", "lab", "192.168.1.50", "pi", QStringLiteral("Ärger")),
};

// Turns results into ids, so expected lists stay short and still check the order.
QStringList ids(const QList<ConnectionRecord> &connections)
{
    QStringList listed;
    for (const ConnectionRecord &connection : connections)
        listed << connection.id;
    return listed;
}

} // namespace

TEST(HostInventoryFilter, DefaultGroupNamesInAnyCaseAndSpacing)
{
    // Each name, the empty and all-blank ones included, maps to DEFAULT_GROUP. The raw name is
    // streamed into the failure message to show which one failed.
    for (const char *name : {"", "  ", "default", "Default", " Default Group ", "DEFAULT GROUP", "默认分组"})
        EXPECT_EQ(normalizedGroup(QString::fromUtf8(name)), DEFAULT_GROUP) << name;
    EXPECT_EQ(normalizedGroup(QStringLiteral("  Production ")), QStringLiteral("Production"));
    // Only a whole-name match counts. A name that merely begins with "default" is kept as it is.
    EXPECT_EQ(normalizedGroup(QStringLiteral("default-ish")), QStringLiteral("default-ish"));
    EXPECT_EQ(shownGroup(normalizedGroup(QStringLiteral(" Default Group ")), kDefault), kDefault);
}

TEST(HostInventoryFilter, GroupOptionsOncePerGroupSortedByShownName)
{
    // The locale is fixed so the sort order does not depend on the machine running the test.
    const QList<GroupOption> options =
        groupOptions(kConnections, kAll, kDefault, QLocale(QStringLiteral("en_US")));
    // "All groups" comes first. After it, each normalized group appears once: "Production" and
    // "Production " collapse to one entry, and " Default Group " and "默认分组" both become
    // DEFAULT_GROUP. That leaves four entries, sorted by shown name, so "Default group" falls
    // between Ärger and Production.
    const QList<GroupOption> expected = {{ALL_GROUPS, kAll},
                                         {QStringLiteral("Ärger"), QStringLiteral("Ärger")},
                                         {DEFAULT_GROUP, kDefault},
                                         {QStringLiteral("Production"), QStringLiteral("Production")},
                                         {QStringLiteral("staging"), QStringLiteral("staging")}};
    EXPECT_EQ(options, expected) << "locale order puts Ä with A and ignores case";

    // With no connections, the default group is still offered after All groups.
    const QList<GroupOption> none = groupOptions({}, kAll, kDefault);
    EXPECT_EQ(none, (QList<GroupOption> {{ALL_GROUPS, kAll}, {DEFAULT_GROUP, kDefault}}));
}

TEST(HostInventoryFilter, LeftoverFilterValues)
{
    // The internal marker and the shown labels in either language all map to the two constants.
    // Any other value is only trimmed and keeps its case, so " production " becomes "production".
    const std::pair<const char *, QString> cases[] = {
        {"__all__", ALL_GROUPS},     {"全部分组", ALL_GROUPS},
        {"All groups", ALL_GROUPS},  {"Default group", DEFAULT_GROUP},
        {"默认分组", DEFAULT_GROUP}, {" production ", QStringLiteral("production")},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(normalizedFilter(QString::fromUtf8(value)), expected) << value;
}

TEST(HostInventoryFilter, SearchAndGroupKeepTheStoreOrder)
{
    struct Case
    {
        const char *search;
        QString group;
        QStringList expected;
    };
    const Case cases[] = {
        {"", ALL_GROUPS, {"1", "2", "3", "4", "5", "6"}},
        {"   ", ALL_GROUPS, {"1", "2", "3", "4", "5", "6"}},
        {"", QStringLiteral("Production"), {"1", "4"}},
        {"", DEFAULT_GROUP, {"2", "5"}},
        {"", QStringLiteral("All groups"), {"1", "2", "3", "4", "5", "6"}},
        // Only the group name holds the text, in another letter case.
        {"PRODUCTION", ALL_GROUPS, {"1", "4"}},
        {"default group", ALL_GROUPS, {"2", "5"}},
        {" 10.0.0 ", ALL_GROUPS, {"1", "2"}},
        {"POSTGRES", ALL_GROUPS, {"2"}},
        {"stage.example", QStringLiteral("staging"), {"3"}},
        {"redis", QStringLiteral("staging"), {}},
        // The fields are joined by blanks: a search may run across them.
        {"web-prod 10.0.0.5", ALL_GROUPS, {"1"}},
        {"nothing like it", ALL_GROUPS, {}},
    };
    // The filter is a search text and group pair. Id 5 matches "default group" only through
    // kDefault, so the search must look at the shown group name rather than the stored "默认分组".
    for (const Case &c : cases)
        EXPECT_EQ(ids(filterConnections(kConnections, {QString::fromUtf8(c.search), c.group}, kDefault)),
                  c.expected)
            << c.search << " in " << c.group.toStdString();
}

TEST(HostInventoryFilter, TheFilterFollowsAMovedConnection)
{
    const QString production = QStringLiteral("Production");
    // A Production filter follows its connection from " Production " to " Archive " and ends up on
    // the trimmed "Archive".
    EXPECT_EQ(filterAfterMove(production, QStringLiteral(" Production "), QStringLiteral(" Archive ")),
              QStringLiteral("Archive"));
    // Moving to an empty group name sends the filter to DEFAULT_GROUP.
    EXPECT_EQ(filterAfterMove(production, production, QString()), DEFAULT_GROUP);
    // The old group "default group" normalizes to the default group, which matches the filter, so
    // the filter follows the move.
    EXPECT_EQ(filterAfterMove(DEFAULT_GROUP, QStringLiteral("default group"), QStringLiteral("Ops")),
              QStringLiteral("Ops"));
    // An All groups filter never changes on a move.
    EXPECT_EQ(filterAfterMove(ALL_GROUPS, production, QStringLiteral("Ops")), ALL_GROUPS);
    // When the filter names a group other than the one left, it stays put.
    EXPECT_EQ(filterAfterMove(QStringLiteral("staging"), production, QStringLiteral("Ops")),
              QStringLiteral("staging"));
}
