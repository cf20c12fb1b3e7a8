/*
 * Registers the vault's bridge commands. Each one unpacks its JSON arguments, calls one
 * KeychainVault method and maps the result to JSON: null for success without a value, a string or
 * null for a loaded credential, a count for migration, and a status object for keychain
 * availability. The handlers capture the vault by reference, so the vault must outlive the
 * bridge's use of them.
 */
#include "vault/VaultCommands.h"

#include "bridge/HostBridge.h"
#include "vault/KeychainVault.h"

#include <QJsonArray>

namespace brivane::host {
namespace {

// This argument name is shared by the save, load and remove commands.
const QString kConnectionId = QStringLiteral("connectionId");

// Turns a valueless success into JSON null so that void commands have a reply.
Result<QJsonValue> nullOrError(Result<void> result)
{
    if (!result)
        return std::move(result).takeError();
    return QJsonValue(QJsonValue::Null);
}

} // namespace

void registerVaultCommands(HostBridge &bridge, KeychainVault &vault)
{
    bridge.registerCommand({QStringLiteral("vault_save_credential"),
                            {{kConnectionId, ArgType::String}, {QStringLiteral("credentialJson"), ArgType::String}},
                            [&vault](const QJsonObject &args) {
                                return nullOrError(vault.saveCredential(
                                    args[kConnectionId].toString(), args[QStringLiteral("credentialJson")].toString()));
                            }});

    bridge.registerCommand({QStringLiteral("vault_load_credential"),
                            {{kConnectionId, ArgType::String}},
                            [&vault](const QJsonObject &args) -> Result<QJsonValue> {
                                auto loaded = vault.loadCredential(args[kConnectionId].toString());
                                if (!loaded)
                                    return std::move(loaded).takeError();
                                // A missing credential is null, not an error.
                                return *loaded ? QJsonValue(**loaded) : QJsonValue(QJsonValue::Null);
                            }});

    bridge.registerCommand({QStringLiteral("vault_remove_credential"),
                            {{kConnectionId, ArgType::String}},
                            [&vault](const QJsonObject &args) {
                                return nullOrError(vault.removeCredential(args[kConnectionId].toString()));
                            }});

    // Whether a keychain store can be used now, and the store's own text when it cannot; the client
    // keeps credentials and the sign-in for the run only while it cannot.
    bridge.registerCommand(
        {QStringLiteral("keychain_status"), {}, [&vault](const QJsonObject &) -> Result<QJsonValue> {
             auto store = vault.initKeyringStore();
             // This command never fails itself. It replies with {"available": true}, or with
             // {"available": false, "reason": <the store's text>}.
             QJsonObject status {{QStringLiteral("available"), store.ok()}};
             if (!store)
                 status.insert(QStringLiteral("reason"), store.error());
             return QJsonValue(status);
         }});

    bridge.registerCommand({QStringLiteral("vault_migrate_legacy_credentials"),
                            {{QStringLiteral("connectionIds"), ArgType::StringArray}},
                            [&vault](const QJsonObject &args) -> Result<QJsonValue> {
                                QStringList ids;
                                // Each array element is converted with toString, so an element
                                // that is not a string becomes an empty id.
                                for (const QJsonValue &id : args[QStringLiteral("connectionIds")].toArray())
                                    ids.append(id.toString());
                                auto moved = vault.migrateLegacyCredentials(ids);
                                if (!moved)
                                    return std::move(moved).takeError();
                                // The reply is the number of ids newly moved into the aggregate
                                // item.
                                return QJsonValue(qint64(*moved));
                            }});
}

} // namespace brivane::host
