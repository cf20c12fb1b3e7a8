// The cloud vault block of the settings on real widgets: the real sync and credential vault (over an
// in-memory keyring) against a fake service that keeps one vault record the way the service does.
#include "vaultsync/VaultSyncSection.h"

#include "bridge/HostBridge.h"
#include "editor/SwitchToggle.h"
#include "store/ConnectionStore.h"
#include "support/FakeService.h"
#include "support/MemoryKeyringStore.h"
#include "support/Screenshot.h"
#include "support/client/ClientHarness.h"
#include "theme/AppSettingsStore.h"
#include "theme/AppearanceController.h"
#include "theme/ThemeStore.h"
#include "vault/ClientCredentialVault.h"
#include "vault/KeychainVault.h"
#include "vault/VaultCommands.h"
#include "vaultsync/CloudVaultSync.h"
#include "widgets/WorkbenchLook.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;
using test::FakeService;
using test::RecordedRequest;

void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Runs the task to its end; unlike QCoro::waitFor, for values without a default.
template<typename T> T settle(QCoro::Task<T> task)
{
    auto held = [](QCoro::Task<T> inner) -> QCoro::Task<std::optional<T>> {
        co_return co_await std::move(inner);
    };
    return *QCoro::waitFor(held(std::move(task)));
}

template<typename Predicate> bool waitUntil(Predicate done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

FakeService::Reply answer(const QJsonValue &data, const QString &code = QStringLiteral("0000"))
{
    const QJsonObject body {{"code", code}, {"info", code == "0000" ? "ok" : "refused"}, {"data", data}};
    return {200, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

struct SectionFixture : ::testing::Test
{
    FakeService service;
    QJsonValue vaultRecord = QJsonValue::Null;
    std::shared_ptr<test::MemoryKeyringStore> keyring = std::make_shared<test::MemoryKeyringStore>();
    host::KeychainVault keychain {{keyring}};
    host::HostBridge bridge;
    ClientCredentialVault vault {&bridge};
    test::ClientHarness client {service.baseUrl(), service.baseUrl()};
    ThemeStore themes {client.storage};
    AppSettingsStore settings {client.storage};
    AppearanceController appearance {*qApp, themes, settings};
    WorkbenchLook look {*client.language, themes, settings};
    ConnectionStore store {*client.api, *client.profile, client.storage, vault, *client.language};
    CloudVaultSync sync {*client.api, client.storage, vault, *client.language};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    VaultSyncSection *section = nullptr;

    SectionFixture()
    {
        host::registerVaultCommands(bridge, keychain);
        ConnectionStore::forgetLiveLinkResetForTesting();
        const QJsonArray listed {QJsonObject {{"connectionId", "c-1"},
                                              {"connectionName", "web"},
                                              {"host", "10.0.0.1"},
                                              {"port", 22},
                                              {"username", "root"},
                                              {"authType", 1},
                                              {"status", 0}}};
        service.on("GET", "/api/v1/ssh/connection_list", answer(listed));
        service.on("GET", "/api/v1/credential_vault",
                   [this](const RecordedRequest &) { return answer(vaultRecord); });
        service.on("PUT", "/api/v1/credential_vault", [this](const RecordedRequest &request) {
            QJsonObject record = QJsonDocument::fromJson(request.body).object();
            const qint64 revision = vaultRecord.isObject() ? vaultRecord["revision"].toInteger() : 0;
            if (record.value("expectedRevision").toInteger() != revision)
                return answer(vaultRecord, QStringLiteral("VAULT_CONFLICT"));
            record.remove("expectedRevision");
            record.insert("id", "vault-1");
            record.insert("revision", revision + 1);
            record.insert("updatedAt", "2026-03-04T05:06:07.000Z");
            vaultRecord = record;
            return answer(record);
        });
        service.on("PUT", "/api/v1/credential_vault/keys/me", answer(QJsonArray {}));
        QCoro::waitFor(store.fetchConnections());
        EXPECT_TRUE(
            vault.saveConnectionCredential("c-1", CredentialForm::from(Credential {1, "pw", {}, {}}, true)));

        window->resize(680, 500);
        section = new VaultSyncSection(sync, store, look, window.get());
        section->setGeometry(20, 20, 640, 460);
        window->show();
    }

    QLineEdit *password() { return section->findChild<QLineEdit *>(); }
    SwitchToggle *toggle() { return section->findChild<SwitchToggle *>(); }
    QPushButton *button(const char *key)
    {
        for (auto *each : section->findChildren<QPushButton *>())
            if (each->accessibleName() == look.t(QString::fromLatin1(key)))
                return each;
        ADD_FAILURE() << "no button " << key;
        return nullptr;
    }
    QLabel *labelWithRole(const char *role, const QString &text)
    {
        for (auto *each : section->findChildren<QLabel *>())
            if (each->text() == text && each->property("textRole").toString() == QLatin1String(role))
                return each;
        return nullptr;
    }
    int vaultRequests() const
    {
        return service.hits("PUT", "/api/v1/credential_vault") +
            service.hits("PUT", "/api/v1/credential_vault/keys/me");
    }
};

TEST_F(SectionFixture, withoutAPasswordNothingIsSentAndTheSwitchStaysOff)
{
    for (const char *action : {"uploadVault", "restoreVault", "replaceCloudVault"}) {
        SCOPED_TRACE(action);
        QTest::mouseClick(button(action), Qt::LeftButton);
        EXPECT_EQ(section->message(), look.t("vaultPasswordRequired"));
    }
    QTest::mouseClick(toggle(), Qt::LeftButton);
    EXPECT_FALSE(toggle()->isChecked());
    EXPECT_FALSE(sync.isVaultSyncEnabled());
    EXPECT_EQ(section->message(), look.t("vaultPasswordRequired"));
    EXPECT_EQ(vaultRequests(), 0);
    EXPECT_TRUE(labelWithRole("dim", look.t("vaultNotFound"))) << "no cloud vault yet";
    EXPECT_TRUE(labelWithRole("dim", look.t("vaultSyncDisabled")));
}

TEST_F(SectionFixture, uploadTurnsSyncOnAndShowsTheStoredCopy)
{
    QTest::keyClicks(password(), "vault pass");
    QTest::mouseClick(button("uploadVault"), Qt::LeftButton);
    EXPECT_TRUE(section->busy());
    EXPECT_FALSE(button("restoreVault")->isEnabled()) << "both disabled while busy";
    ASSERT_TRUE(waitUntil([&] { return !section->busy(); }));
    EXPECT_EQ(section->message(), look.t("vaultUploadSuccess"));
    EXPECT_TRUE(labelWithRole("success", look.t("vaultUploadSuccess")));
    EXPECT_TRUE(sync.isVaultSyncEnabled() && sync.isVaultUnlocked());
    EXPECT_TRUE(toggle()->isChecked());
    EXPECT_TRUE(labelWithRole("dim", look.t("vaultUnlocked")));
    EXPECT_FALSE(labelWithRole("dim", look.t("vaultNotFound")));
    EXPECT_EQ(service.hits("PUT", "/api/v1/credential_vault/keys/me"), 1) << "the device key goes first";

    QTest::mouseClick(toggle(), Qt::LeftButton);
    EXPECT_FALSE(sync.isVaultSyncEnabled() || sync.isVaultUnlocked());
    EXPECT_TRUE(section->message().isEmpty());
    EXPECT_TRUE(labelWithRole("dim", look.t("vaultSyncDisabled")));

    QTest::mouseClick(toggle(), Qt::LeftButton);
    EXPECT_TRUE(sync.isVaultSyncEnabled() && sync.isVaultUnlocked());
    EXPECT_EQ(section->message(), look.t("vaultSyncEnabled"));
}

TEST_F(SectionFixture, restoreReportsAMissingVaultAndAWrongPassword)
{
    QTest::keyClicks(password(), "vault pass");
    QTest::mouseClick(button("restoreVault"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !section->busy(); }));
    EXPECT_EQ(section->message(), look.t("vaultNotFound"));
    EXPECT_FALSE(sync.isVaultSyncEnabled()) << "sync stays as it was";

    ASSERT_TRUE(settle(sync.uploadVault(store.connections(), "another")));
    QTest::mouseClick(button("restoreVault"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !section->busy(); }));
    EXPECT_EQ(section->message(), look.t("vaultRestoreFailed"));

    QTest::mouseClick(button("uploadVault"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !section->busy(); }));
    EXPECT_EQ(section->message(), look.t("vaultPasswordMismatch"));
    EXPECT_EQ(vaultRecord["revision"].toInteger(), 1) << "the cloud copy was not touched";
}

TEST_F(SectionFixture, replacingAsksFirstAndThePasswordLeavesWithTheWindow)
{
    ASSERT_TRUE(settle(sync.uploadVault(store.connections(), "forgotten")));
    QTest::keyClicks(password(), "new pass");
    QStringList asked;
    bool agree = false;
    section->setConfirm([&](QWidget *, const QString &question) {
        asked << question;
        return agree;
    });
    QTest::mouseClick(button("replaceCloudVault"), Qt::LeftButton);
    EXPECT_EQ(asked, QStringList {look.t("replaceCloudVaultConfirm")});
    EXPECT_FALSE(section->busy());
    EXPECT_EQ(vaultRecord["revision"].toInteger(), 1);

    agree = true;
    QTest::mouseClick(button("replaceCloudVault"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !section->busy(); }));
    EXPECT_EQ(section->message(), look.t("vaultReplaced"));
    EXPECT_EQ(vaultRecord["revision"].toInteger(), 2);

    window->close();
    EXPECT_TRUE(password()->text().isEmpty());
}

TEST_F(SectionFixture, everyControlIsNamedAndBothThemesAreCaptured)
{
    for (QWidget *control : section->findChildren<QWidget *>()) {
        if (qobject_cast<QAbstractButton *>(control) || qobject_cast<QLineEdit *>(control))
            EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
    }
    QTest::keyClicks(password(), "vault pass");
    QTest::mouseClick(button("uploadVault"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !section->busy(); }));
    for (const char *theme : {"dark", "light"}) {
        ASSERT_TRUE(themes.setTheme(QString::fromLatin1(theme)));
        QCoreApplication::processEvents();
        test::saveScreenshot(window.get(), QStringLiteral("vault-sync-section-%1").arg(theme));
    }
    section->setCompact(true);
    window->resize(360, 560);
    section->setGeometry(20, 20, 320, 520);
    QTest::mouseClick(button("restoreVault"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !section->busy(); }));
    test::saveScreenshot(window.get(), QStringLiteral("vault-sync-section-light-compact"));
}

} // namespace
