/*
 * Drives checkAndInstallUpdate through a host bridge whose three update operations are fakes.
 * FakeUpdateHost registers updater.check, updater.download_and_install and process.relaunch. Each
 * records its name as it is called and answers with what the test put in m_check, m_install or
 * m_relaunch. The tests read the routine's status, version and message and the recorded call list
 * to show which steps ran and where the routine stopped.
 */
#include "profile/UpdateRoutine.h"

#include "bridge/HostBridge.h"
#include "profile/RuntimeProfile.h"
#include "storage/MemoryKeyValueStorage.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace brivane::client {
namespace {

// A host whose update and process operations answer as told and record what was called.
class FakeUpdateHost
{
public:
    // Permissions are handed to the bridge after every add, so the set passed in already allows
    // all three operation names.
    FakeUpdateHost()
    {
        add(QStringLiteral("updater.check"), {}, [this] { return m_check; });
        add(QStringLiteral("updater.download_and_install"),
            {{QStringLiteral("update"), host::ArgType::Object}}, [this] { return m_install; });
        add(QStringLiteral("process.relaunch"), {}, [this] { return m_relaunch; });
        bridge.setPermissions(m_permissions);
    }

    host::HostBridge bridge;
    QStringList called;
    // A null JSON value from check is what makes a plain run end at status none, so the defaults
    // describe a host with no update.
    Result<QJsonValue> m_check = QJsonValue();
    Result<QJsonValue> m_install = QJsonValue();
    Result<QJsonValue> m_relaunch = QJsonValue();

private:
    // Registers an operation whose handler appends its name to called before answering, so the
    // order of calls can be compared afterwards.
    void add(const QString &name, QList<host::ArgSpec> args, std::function<Result<QJsonValue>()> answer)
    {
        // The answer lambdas read the m_ members at call time, so a test can change m_check after
        // construction and the next call sees it.
        bridge.registerOperation({name, std::move(args), [this, name, answer](const QJsonObject &) {
                                      called << name;
                                      return answer();
                                  }});
        m_permissions.allow(name);
    }

    host::PermissionSet m_permissions;
};

// Starts from the build's own settings and turns on the updater with direct distribution, the one
// combination these tests treat as able to update.
BuildSettings updatingSettings()
{
    BuildSettings settings = BuildSettings::fromBuild();
    settings.updaterEnabled = QStringLiteral("true");
    settings.distribution = QStringLiteral("direct");
    return settings;
}

TEST(UpdateRoutine, UnsupportedRuntimesContactNothing)
{
    MemoryKeyValueStorage storage;
    BuildSettings appStore = updatingSettings();
    appStore.distribution = QStringLiteral("mac_app_store");
    // Default build settings and app-store distribution are both refused before any host call.
    for (const BuildSettings &settings : {BuildSettings::fromBuild(), appStore}) {
        FakeUpdateHost host;
        const UpdateResult result = checkAndInstallUpdate(RuntimeProfile(settings, storage, &host.bridge));
        EXPECT_EQ(result.status, QStringLiteral("unsupported"));
        EXPECT_TRUE(host.called.isEmpty());
    }
    // With updating enabled but no bridge given to RuntimeProfile, the result is also unsupported.
    EXPECT_EQ(checkAndInstallUpdate(RuntimeProfile(updatingSettings(), storage)).status,
              QStringLiteral("unsupported"));
}

TEST(UpdateRoutine, ChecksInstallsAndRelaunches)
{
    MemoryKeyValueStorage storage;
    FakeUpdateHost host;
    const RuntimeProfile profile(updatingSettings(), storage, &host.bridge);

    UpdateResult result = checkAndInstallUpdate(profile);
    EXPECT_EQ(result.status, QStringLiteral("none"));
    EXPECT_EQ(host.called, QStringList {QStringLiteral("updater.check")});

    host.called.clear();
    // An object naming a version makes the routine go on to install and relaunch, and report that
    // version.
    host.m_check = QJsonValue(QJsonObject {{QStringLiteral("currentVersion"), QStringLiteral("0.1.1")},
                                           {QStringLiteral("version"), QStringLiteral("0.2.0")}});
    result = checkAndInstallUpdate(profile);
    EXPECT_EQ(result.status, QStringLiteral("installed"));
    EXPECT_EQ(result.version, QStringLiteral("0.2.0"));
    EXPECT_EQ(host.called,
              (QStringList {QStringLiteral("updater.check"), QStringLiteral("updater.download_and_install"),
                            QStringLiteral("process.relaunch")}));
}

TEST(UpdateRoutine, AnyFailureGivesAnErrorWithItsText)
{
    MemoryKeyValueStorage storage;
    const QJsonValue update(QJsonObject {{QStringLiteral("version"), QStringLiteral("0.2.0")}});
    const struct
    {
        const char *name;
        Result<QJsonValue> check;
        Result<QJsonValue> install;
        Result<QJsonValue> relaunch;
        QString message;
        // How many operations ran before stopping: 1, 2 or 3 shows the routine halts at the first
        // failed step and passes its text on as the message.
        qsizetype calls;
    } cases[] = {
        {"check", fail(QStringLiteral("no update endpoints")), QJsonValue(), QJsonValue(),
         QStringLiteral("no update endpoints"), 1},
        {"install", update, fail(QStringLiteral("signature mismatch")), QJsonValue(),
         QStringLiteral("signature mismatch"), 2},
        {"relaunch", update, QJsonValue(), fail(QStringLiteral("cannot start")),
         QStringLiteral("cannot start"), 3},
    };
    for (const auto &c : cases) {
        FakeUpdateHost host;
        host.m_check = c.check;
        host.m_install = c.install;
        host.m_relaunch = c.relaunch;
        const UpdateResult result =
            checkAndInstallUpdate(RuntimeProfile(updatingSettings(), storage, &host.bridge));
        EXPECT_EQ(result.status, QStringLiteral("error")) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
        EXPECT_EQ(host.called.size(), c.calls) << c.name;
    }
}

} // namespace
} // namespace brivane::client
