#pragma once

#include "CloudVaultApi.h"
#include "CloudVaultRecord.h"
#include "DeviceKey.h"
#include "Result.h"
#include "VaultLedger.h"
#include "VaultPayload.h"
#include "model/ConnectionRecord.h"

#include <QList>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace brivane::client {

class ApiClient;
class ClientCredentialVault;
class ConnectionStore;
class KeyValueStorage;
class LanguageStore;
class SharedOutcome;

// The encrypted copy of this device's credentials on the service, and whether changes go there on their
// own. The vault password is held in memory only, and only while the vault is unlocked.
//
// An upload never replaces a cloud copy it has not seen: before the first upload of this device, and
// whenever the stored copy is not the one this device last saw, the copy is decrypted with the password
// and merged entry by entry (the newer wins, deletions included). A password that cannot open it stops
// the upload. The store names the revision it merged with; when another device stored in between, the
// upload merges again and retries. Uploads run one at a time with at most one waiting behind.
class CloudVaultSync : public QObject
{
    Q_OBJECT
public:
    static inline const QString SYNC_FLAG_KEY = QStringLiteral("corvane_vault_sync_enabled");
    static inline const QString DEVICE_ID_KEY = QStringLiteral("corvane_vault_device_id");
    static constexpr int MAX_STORE_ATTEMPTS = 5;

    using Clock = std::function<qint64()>; // ms since the epoch

    // Everything passed in must outlive this object. Signing out forgets the password.
    CloudVaultSync(ApiClient &api, KeyValueStorage &storage, ClientCredentialVault &vault,
                   LanguageStore &language, QObject *parent = nullptr);
    ~CloudVaultSync() override;

    // Uploads after every create, update and remove of the store while sync is on and unlocked.
    void attachTo(ConnectionStore &store);

    // The service's record, or nothing when there is none.
    QCoro::Task<Result<std::optional<CloudVaultRecord>>> fetchVaultStatus();
    // Merges with the cloud copy as described above, then stores; gives the stored record.
    QCoro::Task<Result<CloudVaultRecord>> uploadVault(QList<ConnectionRecord> connections, QString password);
    // Stores this device's credentials over the cloud copy without reading it: for a forgotten password.
    QCoro::Task<Result<CloudVaultRecord>> replaceCloudVault(QList<ConnectionRecord> connections,
                                                            QString password);
    // Writes the cloud copy's credentials into this device's vault (and its deletions, where newer);
    // nothing when the service holds no vault. A wrong password changes nothing.
    QCoro::Task<Result<std::optional<VaultPayload>>> restoreVault(QString password);
    QCoro::Task<Result<void>> publishDeviceKey();

    bool isVaultSyncEnabled() const;
    bool isVaultUnlocked() const { return m_password.has_value(); }
    void setVaultSync(bool on, std::optional<QString> password = std::nullopt);
    void unlockVault(const QString &password);
    void lockVault();
    // Uploads with the held password when sync is on and unlocked; true when an upload was made.
    QCoro::Task<bool> syncVaultIfEnabled(QList<ConnectionRecord> connections);

    QString deviceId();
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Runs between reading the cloud copy and storing the new one: lets a test store from elsewhere.
    void setBeforeStoreForTesting(std::function<QCoro::Task<>()> hook) { m_beforeStore = std::move(hook); }

Q_SIGNALS:
    // Sync flag or lock changed.
    void changed();

private:
    enum class UploadMode { MERGE, REPLACE };
    struct UploadRequest
    {
        QList<ConnectionRecord> connections;
        QString password;
        UploadMode mode = UploadMode::MERGE;
    };
    struct Pending;

    QCoro::Task<Result<CloudVaultRecord>> queueUpload(UploadRequest request);
    QCoro::Task<Result<CloudVaultRecord>> runUpload(UploadRequest request);
    // This device's entries for the connections and every id the ledger knows.
    Result<VaultEntries> localEntries(const QList<ConnectionRecord> &connections);
    QCoro::Task<Result<VaultPayload>> openRecord(CloudVaultRecord record, QString password);
    QCoro::Task<QJsonObject> sealRecord(VaultPayload payload, QString password);
    // Saves and removes here without dating the changes anew, then keeps the entries' own times.
    Result<void> applyHere(const VaultEntries &entries);
    void noteLocalChange(const QString &connectionId, bool removed);
    QString message(const QString &key) const;

    CloudVaultApi m_service;
    KeyValueStorage &m_storage;
    ClientCredentialVault &m_vault;
    LanguageStore &m_language;
    VaultLedger m_ledger;
    DeviceKeyStore m_deviceKeys;
    std::optional<QString> m_password;
    // The password that last opened or wrote the cloud copy in this run.
    std::optional<QString> m_provenPassword;
    Clock m_clock;
    bool m_applying = false;
    bool m_uploading = false;
    std::shared_ptr<Pending> m_pending;
    std::function<QCoro::Task<>()> m_beforeStore;
    std::function<void()> m_leaveSignOutReset;
};

} // namespace brivane::client
