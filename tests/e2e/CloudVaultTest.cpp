// Two client data folders, each with its own keychain, signed in to one account on the real
// brivane-server, carry credentials to each other through the cloud vault.
#include "ClientBuild.h"
#include "api/ApiClient.h"
#include "api/SignOutReset.h"
#include "bridge/HostBridge.h"
#include "i18n/LanguageStore.h"
#include "root/ClientServices.h"
#include "session/AccountStore.h"
#include "storage/KeyValueStorage.h"
#include "store/ConnectionStore.h"
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"
#include "vault/ClientCredentialVault.h"
#include "vault/KeychainVault.h"
#include "vault/SecretServiceStore.h"
#include "vault/SessionTokenStore.h"
#include "vault/VaultCommands.h"
#include "vaultsync/CloudVaultSync.h"
#include "vaultsync/VaultCrypto.h"

#include <QJsonDocument>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;
using brivane::server::testing::ServerProcess;
using brivane::server::testing::TempDir;

// Google Test calls this when it prints a QString in a failure message, so failed EXPECT_EQ checks
// show the text in quotes. It is found by argument-dependent lookup because QString lives in the
// global namespace.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The vault password both devices share. Cases that pass another string use it as a wrong,
// forgotten or new password.
const QString kPassword = QStringLiteral("vault pass 1");

// Runs the task to its end; unlike QCoro::waitFor, for values without a default.
template<typename T> T settle(QCoro::Task<T> task)
{
    // Wrapping the result in std::optional gives waitFor a result type that can be
    // default-constructed. Once the inner task has finished, the optional always holds its value,
    // so the dereference below reads a filled optional.
    auto held = [](QCoro::Task<T> inner) -> QCoro::Task<std::optional<T>> {
        co_return co_await std::move(inner);
    };
    return *QCoro::waitFor(held(std::move(task)));
}

// The same Secret Service under other item names: a second machine's keychain.
class SeparateKeyring final : public host::KeyringStore
{
public:
    // Every item name gets the machine name as a prefix, so one real keychain can hold two
    // devices' items apart.
    SeparateKeyring(std::shared_ptr<host::KeyringStore> inner, QString machine)
        : m_inner(std::move(inner)), m_machine(std::move(machine))
    {
    }
    Result<void> init() override { return m_inner->init(); }
    Result<std::unique_ptr<host::KeyringItem>> open(const QString &service, const QString &account,
                                                    const host::KeyringModifiers &modifiers) override
    {
        // For example, machine "laptop" and service "S" open "laptop/S", while the desktop opens
        // "desktop/S" for the same service, and neither sees the other's items.
        return m_inner->open(m_machine + QLatin1Char('/') + service, account, modifiers);
    }

private:
    std::shared_ptr<host::KeyringStore> m_inner;
    QString m_machine;
};

// One installation of the app: a data folder and a keychain that outlive its runs.
struct Device
{
    // Starts the first run straight away, so services and host exist as soon as the Device is
    // built. The token is kept for every later start().
    Device(const QString &machine, const ServerProcess &server, const QString &token)
        : machine(machine), build(test::clientBuildFor(server)), token(token)
    {
        start();
    }

    // A new run: fresh host and client stores over the same keychain and data folder.
    void start()
    {
        // The services are reset before the host because ClientServices was given &host->bridge.
        // Destroying the host first would leave that pointer dangling while the old services are
        // torn down.
        services.reset();
        host.reset();
        // A new Host has an empty vault cache but the same machine prefix. The keychain items
        // written by earlier runs are therefore still found.
        host = std::make_unique<Host>(machine);
        services = std::make_unique<ClientServices>(&host->bridge,
                                                    QString::fromStdString(data.path().string()), build);
        // Signs in directly with the server token instead of going through a sign-in flow. The
        // fetch that follows loads the account's records, so later lookups by id find them.
        services->account().applyServerToken(token, UserProfile {{{"email", "vault@example.com"}}});
        QCoro::waitFor(connections().fetchConnections());
    }

    // The native side of one run. It holds the keyring, the credential vault and session-token
    // stores over that keyring, and a bridge that has their commands registered.
    struct Host
    {
        explicit Host(const QString &machine)
            : keyring(
                  std::make_shared<SeparateKeyring>(std::make_shared<host::SecretServiceStore>(), machine)),
              vault({keyring}), tokens({keyring})
        {
            host::registerVaultCommands(bridge, vault);
            host::registerSessionTokenCommands(bridge, tokens);
        }
        // Declared first so that it is initialised before vault and tokens, which both take it in
        // their constructors.
        std::shared_ptr<host::KeyringStore> keyring;
        host::KeychainVault vault;
        host::SessionTokenStore tokens;
        host::HostBridge bridge;
    };

    ConnectionStore &connections() { return services->connections(); }
    CloudVaultSync &sync() { return services->vaultSync(); }
    ClientCredentialVault &vault() { return services->vault(); }
    // Looks up the client's translated message, so error checks compare against the exact text the
    // client reports.
    QString t(const char *key) { return services->language().t(QString::fromLatin1(key)); }

    // Returns the new record's id by looking it up by name. If creation failed it returns an empty
    // QString, and with duplicate names it returns the first match.
    QString create(const QString &name, const std::optional<QString> &password)
    {
        ConnectionForm form;
        form.connectionName = name;
        form.host = QStringLiteral("192.0.2.10");
        form.username = QStringLiteral("ops");
        form.password = password;
        EXPECT_TRUE(settle(connections().createConnection(form)));
        for (const ConnectionRecord &record : connections().connections())
            if (record.name == name)
                return record.id;
        return {};
    }
    void changePassword(const QString &id, const QString &password)
    {
        // updateConnection takes a whole form, so every field is copied from the stored record and
        // only the password changes. An unknown id yields an empty record.
        const ConnectionRecord record = connections().connection(id).value_or(ConnectionRecord {});
        ConnectionForm form;
        form.connectionId = id;
        form.connectionName = record.name;
        form.host = record.host;
        form.port = record.port;
        form.username = record.username;
        form.password = password;
        EXPECT_TRUE(settle(connections().updateConnection(form)));
    }
    // Loading from the vault must succeed. The result is nullopt both when loading fails and when
    // no credential is stored for the id.
    std::optional<QString> password(const QString &id)
    {
        const auto credential = vault().loadConnectionCredential(id);
        EXPECT_TRUE(credential);
        return credential && *credential ? (*credential)->password : std::nullopt;
    }
    // Uploads every connection this device knows, under kPassword unless another password is
    // given.
    Result<CloudVaultRecord> upload(const QString &vaultPassword = kPassword)
    {
        return settle(sync().uploadVault(connections().connections(), vaultPassword));
    }

    QString machine;
    BuildSettings build;
    QString token;
    // Declared before host and services, so it is destroyed after them, and the folder outlives
    // every run of this Device.
    TempDir data;
    std::unique_ptr<Host> host;
    std::unique_ptr<ClientServices> services;
};

// Each case gets a fresh service, so vault revisions start from nothing in every test.
class CloudVaultEndToEnd : public ::testing::Test
{
protected:
    // Each case has a service of its own, with one account that both devices sign in to.
    void SetUp() override
    {
        // start() returns null when the service cannot be launched. The ASSERT then stops the case
        // before anything uses it.
        server = ServerProcess::start();
        ASSERT_TRUE(server) << "the service did not start";
        // One sign-up produces one token, and both devices get it, so they act on the same
        // account.
        const std::string token = server::testing::signUpThroughDesktopSignIn(
            server->webPort(), "vault@example.com", "a long passphrase 1");
        ASSERT_FALSE(token.empty());
        laptop = std::make_unique<Device>(QStringLiteral("laptop"), *server, QString::fromStdString(token));
        desktop = std::make_unique<Device>(QStringLiteral("desktop"), *server, QString::fromStdString(token));
    }

    // The cloud copy as its record and decrypted entries.
    std::pair<CloudVaultRecord, VaultEntries> cloud(const QString &vaultPassword = kPassword)
    {
        // Always reads through the laptop; the cloud copy is per account, so either device would
        // see the same record.
        const auto record = settle(laptop->sync().fetchVaultStatus());
        EXPECT_TRUE(record && *record);
        if (!record || !*record)
            return {};
        // The key comes from the password and the stored base64 salt. A wrong password makes
        // openBlob fail, and the entries come back empty, so the checks that follow fail visibly.
        const QByteArray salt = QByteArray::fromBase64((*record)->salt.toLatin1());
        const auto plaintext =
            vaultcrypto::openBlob(vaultcrypto::deriveKey(vaultPassword, salt), (*record)->encryptedBlob);
        EXPECT_TRUE(plaintext);
        const auto payload = VaultPayload::fromJson(plaintext ? *plaintext : QByteArray());
        return {**record, payload ? payload->entries : VaultEntries()};
    }

    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<Device> laptop;
    std::unique_ptr<Device> desktop;
};

TEST_F(CloudVaultEndToEnd, credentialsReachASecondDeviceAndAWrongPasswordIsRefusedUntouched)
{
    // The first connection has a password; the second has none, and should leave no entry in the
    // vault.
    const QString web = laptop->create("web", QStringLiteral("web-secret"));
    const QString bare = laptop->create("bare", std::nullopt);
    // Publishes the device key before uploading, so the check below can show that the key stays
    // out of the entries.
    ASSERT_TRUE(settle(laptop->sync().publishDeviceKey()));
    const auto uploaded = laptop->upload();
    ASSERT_TRUE(uploaded) << uploaded.error().toStdString();
    EXPECT_EQ(uploaded->revision, 1);
    const auto [record, entries] = cloud();
    EXPECT_EQ(entries.keys(), QStringList {web})
        << "only connections with a credential; never the device key";

    const QString storedBlob = record.encryptedBlob;
    // The desktop refreshes so it sees the two records the laptop created on the server.
    QCoro::waitFor(desktop->connections().fetchConnections());
    ASSERT_EQ(desktop->connections().connections().size(), 2);

    // A wrong password must fail both on restore and on upload, with different messages, and must
    // change neither the local keychain nor the cloud blob or revision.
    const auto wrongRestore = settle(desktop->sync().restoreVault(QStringLiteral("not it")));
    ASSERT_FALSE(wrongRestore);
    EXPECT_EQ(wrongRestore.error(), desktop->t("vaultRestoreFailed"));
    const auto wrongUpload = desktop->upload(QStringLiteral("not it"));
    ASSERT_FALSE(wrongUpload);
    EXPECT_EQ(wrongUpload.error(), desktop->t("vaultPasswordMismatch"));
    EXPECT_EQ(desktop->password(web), std::nullopt) << "nothing written here";
    EXPECT_EQ(cloud().first.encryptedBlob, storedBlob) << "nor there";
    EXPECT_EQ(cloud().first.revision, 1);

    const auto restored = settle(desktop->sync().restoreVault(kPassword));
    ASSERT_TRUE(restored && *restored) << (restored ? "no vault" : restored.error().toStdString());
    EXPECT_EQ((*restored)->connections.size(), 2);
    // Restarting clears the in-memory cache, so the password checks below read from the desktop's
    // own keychain.
    desktop->start();
    EXPECT_EQ(desktop->password(web), QStringLiteral("web-secret")) << "kept in this device's keychain";
    EXPECT_EQ(desktop->password(bare), std::nullopt);
}

TEST_F(CloudVaultEndToEnd, automaticUploadsMergeBothDevicesAndADeletedCredentialStaysDeleted)
{
    const QString web = laptop->create("web", QStringLiteral("web-1"));
    const QString db = laptop->create("db", QStringLiteral("db-1"));
    ASSERT_TRUE(laptop->upload());
    // Unlocking keeps the password in memory, so later changes on either device upload
    // automatically.
    laptop->sync().unlockVault(kPassword);
    QCoro::waitFor(desktop->connections().fetchConnections());
    ASSERT_TRUE(settle(desktop->sync().restoreVault(kPassword)));
    desktop->sync().unlockVault(kPassword);

    // The removal triggers an automatic upload, and the explicit upload after it queues behind
    // that one.
    QCoro::waitFor(laptop->connections().removeConnection(web));
    ASSERT_TRUE(laptop->upload()) << "waits behind the automatic upload";
    // The desktop's upload merges the laptop's deletion into its own view before it stores.
    desktop->changePassword(db, QStringLiteral("db-2"));
    ASSERT_TRUE(desktop->upload());

    EXPECT_EQ(desktop->password(web), std::nullopt) << "the laptop's deletion reached the desktop";
    const VaultEntries entries = cloud().second;
    // A deleted credential stays in the cloud as a deletion marker rather than vanishing.
    EXPECT_TRUE(entries.value(web).deleted());
    EXPECT_EQ(entries.value(db).credential.value_or(Credential {}).password, QStringLiteral("db-2"));

    // The laptop still holds the older db-1. Merging keeps the newer db-2 and the deletion, and
    // writes db-2 into the laptop's keychain.
    ASSERT_TRUE(laptop->upload());
    EXPECT_EQ(laptop->password(db), QStringLiteral("db-2"));
    EXPECT_TRUE(cloud().second.value(web).deleted()) << "the laptop's older copy did not bring it back";
}

TEST_F(CloudVaultEndToEnd, aStoreFromElsewhereBetweenReadAndWriteIsMergedAndRetried)
{
    const QString web = laptop->create("web", QStringLiteral("web-1"));
    ASSERT_TRUE(laptop->upload());
    QCoro::waitFor(desktop->connections().fetchConnections());
    ASSERT_TRUE(settle(desktop->sync().restoreVault(kPassword)));
    // The laptop does not know about this desktop record until its fetch further down.
    const QString db = desktop->create("db", QStringLiteral("db-1"));
    laptop->changePassword(web, QStringLiteral("web-2"));

    int interruptions = 0;
    // The hook runs before each store attempt. On the first attempt it lets the desktop store a
    // new revision between the laptop's read and its write, so the laptop's write is refused. The
    // retry merges and runs the hook a second time without interrupting.
    laptop->sync().setBeforeStoreForTesting([&]() -> QCoro::Task<> {
        if (interruptions++ == 0)
            EXPECT_TRUE(desktop->upload());
        co_return;
    });
    // Picks up the desktop's db record, so the merged upload can carry its credential into the
    // laptop's keychain.
    QCoro::waitFor(laptop->connections().fetchConnections());
    const auto stored = laptop->upload();
    ASSERT_TRUE(stored) << stored.error().toStdString();
    EXPECT_EQ(interruptions, 2) << "refused once, then stored";
    // Revision 1 is the laptop's first upload, 2 is the desktop's upload made inside the hook, and
    // 3 is the laptop's retry.
    EXPECT_EQ(stored->revision, 3) << "the laptop's first, the desktop's, the laptop's merged one";
    const VaultEntries entries = cloud().second;
    EXPECT_EQ(entries.value(web).credential.value_or(Credential {}).password, QStringLiteral("web-2"));
    EXPECT_EQ(entries.value(db).credential.value_or(Credential {}).password, QStringLiteral("db-1"));
    EXPECT_EQ(laptop->password(db), QStringLiteral("db-1"));
}

TEST_F(CloudVaultEndToEnd, uploadsRunOneAtATimeWithOnlyTheNewestWaiting)
{
    laptop->create("web", QStringLiteral("web-1"));
    ASSERT_TRUE(laptop->upload());
    // This record exists only locally until one of the queued uploads stores it.
    const QString db = laptop->create("db", QStringLiteral("db-1"));
    std::vector<QCoro::Task<Result<CloudVaultRecord>>> uploads;
    // All four uploads start before any is awaited. The first one runs, and the other three
    // collapse into one upload that waits.
    for (int i = 0; i < 4; ++i)
        uploads.push_back(laptop->sync().uploadVault(laptop->connections().connections(), kPassword));
    qint64 last = 0;
    for (auto &upload : uploads) {
        const auto stored = settle(std::move(upload));
        ASSERT_TRUE(stored);
        // Takes the highest revision rather than the last one. The cloud was at 1, the running
        // upload makes 2 and the waiting one makes 3, whereas four separate uploads would reach 5.
        last = std::max(last, stored->revision);
    }
    EXPECT_EQ(last, 3) << "the running upload and one for the three that waited";
    EXPECT_TRUE(cloud().second.contains(db));
}

TEST_F(CloudVaultEndToEnd, aForgottenPasswordReplacesTheCloudVaultOnlyWhenAskedTo)
{
    const QString web = laptop->create("web", QStringLiteral("web-1"));
    ASSERT_TRUE(laptop->upload());
    QCoro::waitFor(desktop->connections().fetchConnections());
    const QString db = desktop->create("db", QStringLiteral("db-1"));

    // A password that does not match the existing cloud vault must not overwrite it.
    EXPECT_FALSE(desktop->upload(QStringLiteral("forgotten")));
    // Replacing is an explicit step. It stores only the desktop's credentials, under the new
    // password, so the laptop's web entry is gone.
    const auto replaced = settle(
        desktop->sync().replaceCloudVault(desktop->connections().connections(), QStringLiteral("new one")));
    ASSERT_TRUE(replaced) << replaced.error().toStdString();
    EXPECT_EQ(cloud(QStringLiteral("new one")).second.keys(), QStringList {db});

    // The laptop's old password no longer opens the cloud copy. With the new one, its upload
    // merges web back in and pulls the desktop's db credential into the laptop's keychain.
    const auto old = laptop->upload(kPassword);
    ASSERT_FALSE(old);
    EXPECT_EQ(old.error(), laptop->t("vaultPasswordMismatch"));
    ASSERT_TRUE(laptop->upload(QStringLiteral("new one")));
    EXPECT_EQ(cloud(QStringLiteral("new one")).second.keys().size(), 2);
    EXPECT_EQ(laptop->password(db), QStringLiteral("db-1"));
}

TEST_F(CloudVaultEndToEnd, syncFollowsTheFlagAndThePasswordAndSignOutLocks)
{
    CloudVaultSync &sync = laptop->sync();
    laptop->create("web", QStringLiteral("web-1"));
    // With sync off, creating a connection uploads nothing, so the status holds no record.
    EXPECT_FALSE(settle(sync.fetchVaultStatus()).value()) << "off: nothing uploaded";

    // Turning sync on with a password also unlocks the vault for this run.
    sync.setVaultSync(true, kPassword);
    EXPECT_TRUE(sync.isVaultSyncEnabled() && sync.isVaultUnlocked());
    ASSERT_TRUE(settle(sync.publishDeviceKey()));
    const auto publicKey = laptop->services->storage().get(DeviceKeyStore::PUBLIC_RECORD_KEY);
    ASSERT_TRUE(publicKey);
    // A second publish reuses the stored key pair, so the public record is unchanged.
    ASSERT_TRUE(settle(sync.publishDeviceKey()));
    EXPECT_EQ(laptop->services->storage().get(DeviceKeyStore::PUBLIC_RECORD_KEY), publicKey) << "made once";
    EXPECT_FALSE(publicKey->contains(QStringLiteral("\"d\""))) << "only the public half in storage";

    // The restart shows which state persists. The flag and the private key in the keychain
    // persist; the vault password does not.
    laptop->start();
    EXPECT_TRUE(laptop->sync().isVaultSyncEnabled());
    EXPECT_FALSE(laptop->sync().isVaultUnlocked()) << "the password lives in memory only";
    // The private key is kept in the keychain under a reserved connection id, read back through
    // the same call used for connections.
    const auto keychainKey = laptop->vault().loadConnectionCredential(DeviceKeyStore::PRIVATE_KEYCHAIN_ID);
    ASSERT_TRUE(keychainKey && *keychainKey);
    EXPECT_TRUE((*keychainKey)->privateKey->contains(QStringLiteral("PRIVATE KEY")));
    laptop->create("db", QStringLiteral("db-1"));
    // Sync is enabled but the vault is locked, so nothing is uploaded and the call reports false.
    EXPECT_FALSE(settle(laptop->sync().syncVaultIfEnabled(laptop->connections().connections())))
        << "enabled but locked";

    laptop->sync().unlockVault(kPassword);
    EXPECT_TRUE(settle(laptop->sync().syncVaultIfEnabled(laptop->connections().connections())));
    EXPECT_EQ(cloud().second.size(), 2);
    laptop->create("cache", QStringLiteral("cache-1"));
    // Polls the cloud copy for up to 15 seconds, because the automatic upload runs on its own
    // after the store changes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cloud().second.size() == 3; }, 15000))
        << "a change in the connection store uploads on its own";
    // Signing out as expired locks the vault but leaves the sync flag set for the next sign-in.
    laptop->services->api().signOutReset().run(SignOutReset::Cause::EXPIRED);
    EXPECT_FALSE(laptop->sync().isVaultUnlocked());
    EXPECT_TRUE(laptop->sync().isVaultSyncEnabled());
}

} // namespace
