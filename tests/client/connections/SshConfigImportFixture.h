// What the ssh_config import tests share: a fake service that creates connections, the real client vault
// on an in-memory keyring, a store over both, a temporary home directory, and a key reader that records
// which files it read.
#pragma once

#include "bridge/HostBridge.h"
#include "sshconfig/SshConfigImport.h"
#include "sshimport/KeyFileReader.h"
#include "store/ConnectionStore.h"
#include "support/FakeService.h"
#include "support/MemoryKeyringStore.h"
#include "support/client/ClientHarness.h"
#include "vault/ClientCredentialVault.h"
#include "vault/KeychainVault.h"
#include "vault/VaultCommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <memory>

namespace brivane::test {

// Reads the disk like the real reader, and remembers every path it was asked for.
struct RecordingKeyFileReader final : client::KeyFileReader
{
    mutable QStringList reads;

    client::KeyFile read(const QString &path) const override
    {
        reads.append(QFileInfo(path).fileName());
        return KeyFileReader::read(path);
    }
};

// An OpenSSH private key file as far as its header goes: enough to tell whether a passphrase protects it.
inline QByteArray openSshKey(const QByteArray &cipher)
{
    QByteArray body("openssh-key-v1\0", 15);
    const quint32 length = qToBigEndian(quint32(cipher.size()));
    body.append(reinterpret_cast<const char *>(&length), 4);
    body.append(cipher);
    body.append(QByteArray(48, '\x01'));
    QByteArray text("-----BEGIN OPENSSH PRIVATE KEY-----\n");
    const QByteArray encoded = body.toBase64();
    for (qsizetype at = 0; at < encoded.size(); at += 70)
        text += encoded.mid(at, 70) + '\n';
    return text + "-----END OPENSSH PRIVATE KEY-----\n";
}

inline FakeService::Reply serviceAnswer(const QJsonValue &data)
{
    QJsonObject body {{"code", "0000"}, {"info", "ok"}, {"data", data}};
    return {200, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

inline QJsonObject existingConnection(const QString &id, const QString &name, const QString &host, int port,
                                      const QString &user)
{
    return {{"connectionId", id}, {"connectionName", name}, {"host", host}, {"port", port},
            {"username", user},   {"authType", 1},          {"status", 0}};
}

struct SshImportFixture : ::testing::Test
{
    FakeService service;
    QJsonArray listed;
    QList<QJsonObject> created; // the create bodies, in order
    QStringList refusedHosts; // create answers an error for these
    int lastId = 0;
    std::shared_ptr<MemoryKeyringStore> keyring = std::make_shared<MemoryKeyringStore>();
    host::KeychainVault keychain {{keyring}};
    host::HostBridge bridge;
    client::ClientCredentialVault vault {&bridge};
    ClientHarness client {service.baseUrl(), service.baseUrl()};
    std::unique_ptr<client::ConnectionStore> store;
    std::shared_ptr<RecordingKeyFileReader> keys = std::make_shared<RecordingKeyFileReader>();
    QTemporaryDir home;

    SshImportFixture()
    {
        host::registerVaultCommands(bridge, keychain);
        client::ConnectionStore::forgetLiveLinkResetForTesting();
        service.on("GET", "/api/v1/ssh/connection_list",
                   [this](const RecordedRequest &) { return serviceAnswer(listed); });
        service.on("POST", "/api/v1/ssh/create_connection", [this](const RecordedRequest &request) {
            QJsonObject body = QJsonDocument::fromJson(request.body).object();
            created.append(body);
            if (refusedHosts.contains(body.value("host").toString()))
                return FakeService::Reply {200, R"({"code":"E500","info":"host refused"})"};
            body.insert("connectionId", QStringLiteral("n%1").arg(++lastId));
            body.insert("status", 0);
            listed.append(body);
            return serviceAnswer(body);
        });
        store = std::make_unique<client::ConnectionStore>(*client.api, *client.profile, client.storage, vault,
                                                          *client.language);
    }

    void load(const QJsonArray &records)
    {
        listed = records;
        QCoro::waitFor(store->fetchConnections());
        ASSERT_EQ(store->connections().size(), records.size());
    }

    QString inHome(const QString &path) const { return home.filePath(path); }

    void write(const QString &path, const QByteArray &content)
    {
        const QString full = inHome(path);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    client::SshConfigImportContext importContext() const { return {home.path(), QStringLiteral("me"), {}}; }

    std::optional<client::ConnectionRecord> named(const QString &name) const
    {
        for (const client::ConnectionRecord &connection : store->connections())
            if (connection.name == name)
                return connection;
        return std::nullopt;
    }

    // What a fresh run of the app would find in the keychain.
    std::optional<client::Credential> keychainCredential(const QString &id)
    {
        host::KeychainVault fresh {{keyring}};
        auto text = fresh.loadCredential(id);
        if (!text || !*text)
            return std::nullopt;
        return *client::Credential::fromText(**text);
    }
};

} // namespace brivane::test
