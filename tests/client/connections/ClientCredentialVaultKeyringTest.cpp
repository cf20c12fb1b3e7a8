// The client's credential vault through the real host commands and gnome-keyring.
#include "bridge/HostBridge.h"
#include "support/MemoryKeyringStore.h"
#include "vault/ClientCredentialVault.h"
#include "vault/KeychainVault.h"
#include "vault/SecretServiceStore.h"
#include "vault/VaultCommands.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;

namespace {

const QStringList kVaultCommands {"vault_save_credential", "vault_load_credential", "vault_remove_credential",
                                  "vault_migrate_legacy_credentials", "keychain_status"};

// The desktop host's vault, seen through a bridge that counts the commands the client sends.
struct CountingHost
{
    host::KeychainVault vault;
    host::HostBridge inner;
    host::HostBridge bridge;
    QHash<QString, int> calls;

    explicit CountingHost(std::shared_ptr<host::KeyringStore> store) : vault({std::move(store)})
    {
        host::registerVaultCommands(inner, vault);
        for (const QString &name : kVaultCommands)
            bridge.registerCommand({name, {}, [this, name](const QJsonObject &args) {
                                        ++calls[name];
                                        return inner.invoke(name, args);
                                    }});
    }
};

std::optional<QByteArray> keychainAggregate()
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {"lookup", "service", "org.brivane.vault", "account", "ssh-credentials"});
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

struct VaultFixture : ::testing::Test
{
    std::shared_ptr<host::SecretServiceStore> keyring = std::make_shared<host::SecretServiceStore>();
    CountingHost host {keyring};
    ClientCredentialVault vault {&host.bridge};

    void SetUp() override
    {
        ASSERT_TRUE(keyring->init().ok()) << "run under scripts/with-keyring";
        auto item = keyring->open("org.brivane.vault", "ssh-credentials", {});
        (void)(*item)->remove();
    }
};

CredentialForm passwordForm(const char *password, std::optional<bool> remember = std::nullopt)
{
    return {1, QLatin1String(password), QString(), QString(), remember};
}

} // namespace

TEST(CredentialText, MembersInFixedOrderAbsentOnesOmitted)
{
    EXPECT_EQ((Credential {1, QStringLiteral("p\"w"), std::nullopt}.toText()),
              QStringLiteral(R"({"authType":1,"password":"p\"w"})"));
    EXPECT_EQ((Credential {2, std::nullopt, QStringLiteral("-----BEGIN-----\nk\n")}.toText()),
              QStringLiteral(R"({"authType":2,"privateKey":"-----BEGIN-----\nk\n"})"));
    EXPECT_EQ((Credential {2, QStringLiteral("a"), QStringLiteral("b")}.toText()),
              QStringLiteral(R"({"authType":2,"password":"a","privateKey":"b"})"));
    const Credential round {2, QStringLiteral("密码"), QStringLiteral("key")};
    EXPECT_EQ(*Credential::fromText(round.toText()), round);
    EXPECT_FALSE(Credential::fromText(QStringLiteral("not json")).ok());
}

TEST_F(VaultFixture, RememberedCredentialReachesTheKeychainAndIsLoadedOnce)
{
    ASSERT_TRUE(vault.saveConnectionCredential(QStringLiteral("c1"), passwordForm("secret")).ok());
    EXPECT_EQ(keychainAggregate(), QByteArray(R"({"c1":"{\"authType\":1,\"password\":\"secret\"}"})"));

    ClientCredentialVault nextRun {&host.bridge};
    for (int i = 0; i < 2; ++i) {
        auto loaded = nextRun.loadConnectionCredential(QStringLiteral("c1"));
        ASSERT_TRUE(loaded.ok());
        EXPECT_EQ((*loaded)->password, QStringLiteral("secret"));
    }
    EXPECT_EQ(host.calls.value("vault_load_credential"), 1);
}

TEST_F(VaultFixture, AKeysPassphraseTravelsWithTheKeyOnly)
{
    const CredentialForm key {2, QString(), QStringLiteral("KEY"), QStringLiteral("open sesame"), true};
    const CredentialForm password {1, QStringLiteral("pw"), QString(), QStringLiteral("stray"), true};
    ASSERT_TRUE(vault.saveConnectionCredential(QStringLiteral("k"), key).ok());
    ASSERT_TRUE(vault.saveConnectionCredential(QStringLiteral("p"), password).ok());

    ClientCredentialVault nextRun {&host.bridge};
    auto loadedKey = nextRun.loadConnectionCredential(QStringLiteral("k"));
    auto loadedPassword = nextRun.loadConnectionCredential(QStringLiteral("p"));
    ASSERT_TRUE(loadedKey.ok() && *loadedKey);
    ASSERT_TRUE(loadedPassword.ok() && *loadedPassword);
    EXPECT_EQ((*loadedKey)->passphrase, QStringLiteral("open sesame"));
    EXPECT_EQ((*loadedPassword)->passphrase, std::nullopt);
}

TEST_F(VaultFixture, EmptyFormChangesNothing)
{
    ASSERT_TRUE(vault.saveConnectionCredential(QStringLiteral("c1"), {1, QString(), QString(), QString(), true}).ok());
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_EQ(*vault.loadConnectionCredential(QStringLiteral("c1")), std::nullopt);
    EXPECT_FALSE(ClientCredentialVault::hasCredentialInput({2, QString(), QString()}));
    EXPECT_TRUE(ClientCredentialVault::hasCredentialInput({2, QString(), QStringLiteral("k")}));
}

TEST_F(VaultFixture, RememberOffDeletesTheKeychainCopyButKeepsTheCache)
{
    ASSERT_TRUE(vault.saveConnectionCredential(QStringLiteral("c1"), passwordForm("first")).ok());
    ASSERT_TRUE(vault.saveConnectionCredential(QStringLiteral("c1"), passwordForm("second", false)).ok());
    EXPECT_EQ(keychainAggregate(), std::nullopt);
    EXPECT_EQ((*vault.loadConnectionCredential(QStringLiteral("c1")))->password, QStringLiteral("second"));
    EXPECT_EQ(*ClientCredentialVault(&host.bridge).loadConnectionCredential(QStringLiteral("c1")),
              std::nullopt)
        << "the next run asks again";
}

TEST_F(VaultFixture, MissingCredentialIsNotCached)
{
    EXPECT_EQ(*vault.loadConnectionCredential(QStringLiteral("c9")), std::nullopt);
    ASSERT_TRUE(vault.saveConnectionCredential(QStringLiteral("c9"), passwordForm("later")).ok());
    EXPECT_EQ((*vault.loadConnectionCredential(QStringLiteral("c9")))->password, QStringLiteral("later"));
}

TEST_F(VaultFixture, RemoveDropsCacheAndKeychain)
{
    ASSERT_TRUE(vault.saveConnectionCredential(QStringLiteral("c1"), passwordForm("x")).ok());
    ASSERT_TRUE(vault.removeConnectionCredential(QStringLiteral("c1")).ok());
    EXPECT_EQ(*vault.loadConnectionCredential(QStringLiteral("c1")), std::nullopt);
    EXPECT_EQ(keychainAggregate(), std::nullopt);
}

TEST_F(VaultFixture, MigrationIsRequestedOncePerRunAndNeverForAnEmptyList)
{
    vault.migrateLegacyCredentials({});
    EXPECT_EQ(host.calls.value("vault_migrate_legacy_credentials"), 0);
    vault.migrateLegacyCredentials({QStringLiteral("a"), QStringLiteral("b")});
    vault.migrateLegacyCredentials({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(host.calls.value("vault_migrate_legacy_credentials"), 1);

    ClientCredentialVault outsideDesktop {nullptr};
    outsideDesktop.migrateLegacyCredentials({QStringLiteral("a")}); // nothing to call, nothing thrown
}

TEST_F(VaultFixture, CollectAndRestoreKeepOrder)
{
    ASSERT_TRUE(vault.saveConnectionCredential(QStringLiteral("a"), passwordForm("A")).ok());
    ASSERT_TRUE(
        vault.saveConnectionCredential(QStringLiteral("c"), {2, QString(), QStringLiteral("KEY")}).ok());
    auto collected =
        vault.collectCredentials({QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")});
    ASSERT_TRUE(collected.ok());
    ASSERT_EQ(collected->size(), 2);
    EXPECT_EQ(collected->at(0).first, QStringLiteral("c"));
    EXPECT_EQ(collected->at(1).first, QStringLiteral("a"));

    ClientCredentialVault otherDevice {&host.bridge};
    ASSERT_TRUE(otherDevice.restoreCredentials(*collected).ok());
    EXPECT_EQ((*otherDevice.loadConnectionCredential(QStringLiteral("c")))->privateKey,
              QStringLiteral("KEY"));
}

TEST(ClientCredentialVaultFailures, HostFailuresReachTheCallerExceptMigration)
{
    // A locked keychain: the store is there, its item can be neither read nor written.
    auto locked = std::make_shared<test::MemoryKeyringStore>();
    const test::ItemKey aggregate {QStringLiteral("org.brivane.vault"), QStringLiteral("ssh-credentials")};
    locked->items.insert(aggregate, R"({"b":"{\"authType\":1,\"password\":\"B\"}"})");
    locked->unreadable.insert(aggregate);
    CountingHost host {locked};
    ClientCredentialVault vault {&host.bridge};

    auto saved = vault.saveConnectionCredential(QStringLiteral("a"), passwordForm("pw"));
    EXPECT_EQ(saved.error(), QStringLiteral("access to the item was refused"));
    EXPECT_EQ((*vault.loadConnectionCredential(QStringLiteral("a")))->password, QStringLiteral("pw"))
        << "the cache serves the run although the keychain write failed";
    EXPECT_FALSE(vault.loadConnectionCredential(QStringLiteral("b")).ok());
    EXPECT_FALSE(vault.collectCredentials({QStringLiteral("a"), QStringLiteral("b")}).ok());
    EXPECT_FALSE(vault.removeConnectionCredential(QStringLiteral("a")).ok());
    EXPECT_TRUE(vault.keychainAvailable());
    vault.migrateLegacyCredentials({QStringLiteral("a")});
    EXPECT_EQ(host.calls.value("vault_migrate_legacy_credentials"), 1);
}

TEST(ClientCredentialVaultFailures, WithoutAKeychainTheCacheAloneServesTheRun)
{
    auto none = std::make_shared<test::MemoryKeyringStore>();
    none->unavailable = QStringLiteral("no Secret Service on the bus");
    CountingHost host {none};
    ClientCredentialVault withoutSecretService {&host.bridge};
    ClientCredentialVault outsideDesktop {nullptr};
    for (ClientCredentialVault *vault : {&withoutSecretService, &outsideDesktop}) {
        EXPECT_FALSE(vault->keychainAvailable());
        EXPECT_TRUE(vault->saveConnectionCredential(QStringLiteral("a"), passwordForm("pw")).ok());
        EXPECT_EQ((*vault->loadConnectionCredential(QStringLiteral("a")))->password, QStringLiteral("pw"));
        auto unknown = vault->loadConnectionCredential(QStringLiteral("b"));
        ASSERT_TRUE(unknown.ok()) << "nothing stored is no error: the caller asks";
        EXPECT_EQ(*unknown, std::nullopt);
        EXPECT_TRUE(vault->removeConnectionCredential(QStringLiteral("a")).ok());
        EXPECT_EQ(*vault->loadConnectionCredential(QStringLiteral("a")), std::nullopt);
    }
}
