/*
 * Tests the updater bridge service and its configuration. With the built-in configuration the
 * updater is inactive and has no endpoints or key, so every update operation fails with a fixed
 * message. Registration rejects settings with a non-https endpoint or without a public key. Even
 * accepted settings only produce the message that this build cannot fetch updates. A malformed
 * updater section makes materializeAppContext fail with an error prefixed by "updater:".
 */
#include "services/UpdateService.h"

#include "WindowPermissions.h"
#include "bridge/HostBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace brivane::host;

namespace {

// All four operations, looped over so that none is left without a refusal.
const char *const UPDATE_OPERATIONS[] = {"updater.check", "updater.download", "updater.install",
                                         "updater.download_and_install"};

TEST(UpdateServiceTest, BuiltInConfigurationCarriesNoUpdateSourceAndEveryCallIsRefusedClearly)
{
    auto context = materializeAppContext(builtInAppConfig(), AssetTable::builtIn());
    ASSERT_TRUE(context.ok()) << context.error().toStdString();
    EXPECT_FALSE(context->updater.active);
    EXPECT_TRUE(context->updater.endpoints.isEmpty());
    EXPECT_TRUE(context->updater.pubkey.isEmpty());

    HostBridge bridge;
    // The window's permissions come from the same context, so any failure below comes from the
    // service.
    bridge.setPermissions(context->permissions);
    ASSERT_TRUE(registerUpdateService(bridge, context->updater).ok());
    for (const char *operation : UPDATE_OPERATIONS) {
        SCOPED_TRACE(operation);
        // The page passes the update it was handed back in; with no source there is none to pass.
        auto result =
            bridge.invoke(QString::fromLatin1(operation), {{"update", QJsonObject {{"version", "9.9.9"}}}});
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "no update endpoints are configured");
    }
}

TEST(UpdateServiceTest, ConfigurationsThatCouldInstallUnverifiedUpdatesFailRegistration)
{
    struct Case
    {
        QStringList endpoints;
        QString pubkey;
        bool accepted;
    };
    const QString key = QStringLiteral("test-only minisign public key");
    // Plain http, an empty key, and one ftp mirror beside an https endpoint are all refused; only
    // an all-https list with a key passes, and registration accepts this plain text as the key.
    const Case cases[] = {
        {{"http://updates.example.org/{{target}}/{{current_version}}"}, key, false},
        {{"https://updates.example.org/{{target}}"}, "", false},
        {{"https://updates.example.org/{{target}}", "ftp://mirror.example.org/latest"}, key, false},
        {{"https://updates.example.org/{{target}}/{{arch}}/{{current_version}}"}, key, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.endpoints.join(' ').toStdString());
        HostBridge bridge;
        // Every operation is allowed so that refusals come from the service, not the permission
        // check.
        PermissionSet all;
        for (const char *operation : UPDATE_OPERATIONS)
            all.allow(QString::fromLatin1(operation));
        bridge.setPermissions(all);
        // The first field is the active flag, left false here.
        auto registered = registerUpdateService(bridge, {false, c.endpoints, c.pubkey});
        EXPECT_EQ(registered.ok(), c.accepted) << registered.error().toStdString();
        if (registered) {
            // Even configured, this build contacts nothing.
            auto checked = bridge.invoke(QStringLiteral("updater.check"));
            ASSERT_FALSE(checked.ok());
            EXPECT_EQ(checked.error(), "this build cannot fetch updates");
        }
    }
}

TEST(UpdateServiceTest, MalformedUpdaterSettingsMakeTheContextFail)
{
    // An absent section is valid.
    EXPECT_TRUE(updaterConfigFromJson(QJsonValue::Undefined).ok()) << "a configuration without the section";
    for (const char *updater : {R"(3)", R"({"endpoints": "https://u.example.org"})", R"({"endpoints": [1]})",
                                R"({"pubkey": 5})", R"({"active": "yes"})"}) {
        SCOPED_TRACE(updater);
        QJsonObject config = QJsonDocument::fromJson(builtInAppConfig()).object();
        // Wrapping the fragment in brackets lets QJsonDocument parse bare scalars such as 3, which
        // it rejects at the top level; the first element then replaces the updater section.
        config.insert("updater", QJsonDocument::fromJson(QByteArray("[") + updater + "]").array().at(0));
        auto context = materializeAppContext(QJsonDocument(config).toJson(), AssetTable::builtIn());
        ASSERT_FALSE(context.ok());
        EXPECT_TRUE(context.error().startsWith("updater:")) << context.error().toStdString();
    }
}

} // namespace
