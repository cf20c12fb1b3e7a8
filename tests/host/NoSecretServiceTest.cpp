// A session bus on which no Secret Service exists: every vault command reports it clearly.
#include "bridge/HostBridge.h"
#include "vault/KeychainVault.h"
#include "vault/SecretServiceStore.h"
#include "vault/VaultCommands.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::host;

// The vault's only store is a SecretServiceStore on a bus without the service. Each of the four
// bridge commands must fail with text that names the bus name org.freedesktop.secrets or "Secret
// Service".
TEST(NoSecretService, EveryVaultCommandFailsWithAClearText)
{
    KeychainVault vault({std::make_shared<SecretServiceStore>()});
    HostBridge bridge;
    registerVaultCommands(bridge, vault);

    const std::pair<const char *, QJsonObject> calls[] = {
        {"vault_save_credential", {{"connectionId", "a"}, {"credentialJson", "{}"}}},
        {"vault_load_credential", {{"connectionId", "a"}}},
        {"vault_remove_credential", {{"connectionId", "a"}}},
        {"vault_migrate_legacy_credentials", {{"connectionIds", QJsonArray{"a"}}}},
    };
    for (const auto &[command, args] : calls) {
        auto result = bridge.invoke(QLatin1String(command), args);
        ASSERT_FALSE(result.ok()) << command;
        EXPECT_TRUE(result.error().contains(QStringLiteral("org.freedesktop.secrets")) ||
                    result.error().contains(QStringLiteral("Secret Service")))
            << command << ": " << result.error().toStdString();
    }
}

// keychain_status itself succeeds and reports the store as unusable: "available" is false and
// "reason" is non-empty.
TEST(NoSecretService, KeychainStatusReportsTheStoreUnusableWithTheReason)
{
    KeychainVault vault({std::make_shared<SecretServiceStore>()});
    HostBridge bridge;
    registerVaultCommands(bridge, vault);

    auto status = bridge.invoke(QStringLiteral("keychain_status"));
    ASSERT_TRUE(status.ok()) << status.error().toStdString();
    EXPECT_FALSE(status->toObject().value("available").toBool());
    EXPECT_FALSE(status->toObject().value("reason").toString().isEmpty());
}
