/*
 * Drives DeepLinkService through HostBridge operations. The fixture grants the test window
 * permissions, registers the service's operations, and records every hostEvent, and current()
 * reads the links via deep_link.get_current. Launch links are filtered to the DEEP_LINK_SCHEME
 * scheme with case ignored. A delivery that contains such links replaces the current ones and
 * raises one deep_link.new_links event, while other deliveries change nothing. Scheme registration
 * operations are refused by the permission check.
 */
#include "services/DeepLinkService.h"

#include "WindowPermissions.h"
#include "bridge/HostBridge.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace brivane::host;

namespace {

class DeepLinkServiceTest : public ::testing::Test
{
protected:
    // Permissions are set before any invoke. Events are collected in arrival order for later
    // comparison.
    void SetUp() override
    {
        bridge.setPermissions(brivane::test::windowPermissions());
        deepLinks.registerOperations(bridge);
        QObject::connect(&bridge, &HostBridge::hostEvent,
                         [this](const QString &name, const QJsonValue &payload) {
                             events.append({name, payload});
                         });
    }

    // A failed call yields Undefined, which never equals the arrays or null the tests expect.
    QJsonValue current() const
    {
        auto result = bridge.invoke(QStringLiteral("deep_link.get_current"));
        EXPECT_TRUE(result.ok()) << result.error().toStdString();
        return result ? *result : QJsonValue(QJsonValue::Undefined);
    }

    HostBridge bridge;
    DeepLinkService deepLinks {QString::fromLatin1(DEEP_LINK_SCHEME)};
    QList<QPair<QString, QJsonValue>> events;
};

TEST_F(DeepLinkServiceTest, LaunchLinksAreCurrentUntilADeliveryReplacesThemAndIsAnnouncedInOrder)
{
    // "--verbose" and the https link are dropped, while the upper-case scheme is kept and the
    // order is preserved. Setting launch links raises no event.
    deepLinks.setLaunchLinks({"corvane://launch", "--verbose", "https://example.org", "CORVANE://upper"});
    EXPECT_EQ(current(), QJsonArray({"corvane://launch", "CORVANE://upper"}));
    EXPECT_TRUE(events.isEmpty());

    const QJsonArray delivered {"corvane://auth/callback?token=x&email=a%40example.org", "corvane://second"};
    deepLinks.deliver({delivered[0].toString(), delivered[1].toString()});
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].first, "deep_link.new_links");
    EXPECT_EQ(events[0].second, delivered);
    EXPECT_EQ(current(), delivered);
}

TEST_F(DeepLinkServiceTest, WithoutLinksCurrentIsNullAndDeliveriesWithoutOwnLinksChangeNothing)
{
    EXPECT_TRUE(current().isNull());
    deepLinks.deliver({});
    // Neither an empty delivery nor one with only foreign schemes raises an event or changes the
    // current value.
    deepLinks.deliver({"https://example.org/phish", "file:///etc/passwd"});
    EXPECT_TRUE(current().isNull());
    EXPECT_TRUE(events.isEmpty());

    deepLinks.setLaunchLinks({"corvane://launch"});
    deepLinks.deliver({});
    EXPECT_EQ(current(), QJsonArray({"corvane://launch"}));
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(DeepLinkServiceTest, SchemeRegistrationIsOutsideThePermissionSetAndChangesNothing)
{
    deepLinks.setLaunchLinks({"corvane://launch"});
    const QJsonObject scheme {{QStringLiteral("scheme"), QStringLiteral("corvane")}};
    // All three operations must be refused by the permission check, leaving the links and events
    // unchanged.
    for (const char *operation : {"deep_link.register", "deep_link.unregister", "deep_link.is_registered"}) {
        SCOPED_TRACE(operation);
        auto result = bridge.invoke(QString::fromLatin1(operation), scheme);
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().contains("not in the window's permission set"))
            << result.error().toStdString();
    }
    EXPECT_EQ(current(), QJsonArray({"corvane://launch"}));
    EXPECT_TRUE(events.isEmpty());
}

} // namespace
