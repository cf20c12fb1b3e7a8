/*
 * Keeps an encrypted copy of this device's connection credentials in the cloud vault and merges
 * that copy with what is stored here. The vault's change listener records a time or a deletion
 * mark per connection in the ledger. runUpload gathers the local credentials with those stamps,
 * and opens and merges the cloud copy when it is unseen or the password is unproven. It then seals
 * the result off-thread with a key derived from the password and stores it against the expected
 * revision, starting over on a conflict. queueUpload lets one upload run at a time and collapses
 * waiting requests into the newest one. Sign-out drops the held passwords.
 */
#include "CloudVaultSync.h"

#include "OffThread.h"
#include "VaultCrypto.h"
#include "api/ApiClient.h"
#include "api/SignOutReset.h"
#include "i18n/LanguageStore.h"
#include "storage/KeyValueStorage.h"
#include "store/ConnectionStore.h"
#include "store/SharedOutcome.h"
#include "vault/ClientCredentialVault.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QUuid>

namespace brivane::client {

namespace {

// Connection ids starting with this prefix never get ledger stamps.
const QString RESERVED_ID_PREFIX = QStringLiteral("corvane-cloud-vault-keys/");

struct Opened
{
    // Carries the worker's result back as plain data: the plaintext, or nothing when the blob
    // would not open with the derived key.
    std::optional<QByteArray> plaintext;
};

} // namespace

// Shared by every caller that queued while an upload ran: each caller replaces request, result is
// filled once, and done releases them all together.
struct CloudVaultSync::Pending
{
    UploadRequest request;
    std::optional<Result<CloudVaultRecord>> result;
    SharedOutcome done;
};

CloudVaultSync::CloudVaultSync(ApiClient &api, KeyValueStorage &storage, ClientCredentialVault &vault,
                               LanguageStore &language, QObject *parent)
    : QObject(parent), m_service(api, language), m_storage(storage), m_vault(vault), m_language(language),
      m_ledger(storage), m_deviceKeys(storage, vault),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    // The listener is cleared in the destructor, so the vault never calls into a destroyed sync.
    m_vault.setChangeListener(
        [this](const QString &connectionId, bool removed) { noteLocalChange(connectionId, removed); });
    // The stored remover is called in the destructor, taking lockVault off the sign-out reset.
    m_leaveSignOutReset = api.signOutReset().add({{}, [this] { lockVault(); }});
}

CloudVaultSync::~CloudVaultSync()
{
    m_vault.setChangeListener({});
    if (m_leaveSignOutReset)
        m_leaveSignOutReset();
}

void CloudVaultSync::attachTo(ConnectionStore &store)
{
    store.setCloudVaultSync(
        [self = QPointer<CloudVaultSync>(this)](const QList<ConnectionRecord> &connections) {
            // The sync may be gone by the time the store reports a change; such changes are then
            // ignored.
            if (!self)
                return;
            // Not awaited: its failure leaves the previous cloud copy in place.
            [](QPointer<CloudVaultSync> sync, QList<ConnectionRecord> list) -> QCoro::Task<> {
                // QCoro tasks start at once, so the check above still holds up to the first
                // suspension. The pointer and the list are taken by value because the frame
                // outlives this call.
                co_await sync->syncVaultIfEnabled(std::move(list));
            }(self, connections);
        });
}

QCoro::Task<Result<std::optional<CloudVaultRecord>>> CloudVaultSync::fetchVaultStatus()
{
    co_return co_await m_service.fetch();
}

QCoro::Task<Result<CloudVaultRecord>> CloudVaultSync::uploadVault(QList<ConnectionRecord> connections,
                                                                  QString password)
{
    // A named request: a braced temporary inside a co_await expression is destroyed twice by GCC 12.
    UploadRequest request {std::move(connections), std::move(password), UploadMode::MERGE};
    co_return co_await queueUpload(std::move(request));
}

QCoro::Task<Result<CloudVaultRecord>> CloudVaultSync::replaceCloudVault(QList<ConnectionRecord> connections,
                                                                        QString password)
{
    UploadRequest request {std::move(connections), std::move(password), UploadMode::REPLACE};
    co_return co_await queueUpload(std::move(request));
}

QCoro::Task<Result<CloudVaultRecord>> CloudVaultSync::queueUpload(UploadRequest request)
{
    // While an upload runs, a new request does not start another; it joins the pending slot.
    if (m_uploading) {
        // Only the newest snapshot is worth storing: it takes the place of any request still waiting.
        if (!m_pending)
            m_pending = std::make_shared<Pending>();
        // REPLACE sticks. If a REPLACE request is waiting and a MERGE request arrives, the MERGE
        // request's connections are stored in REPLACE mode.
        const bool replace =
            m_pending->request.mode == UploadMode::REPLACE || request.mode == UploadMode::REPLACE;
        m_pending->request = std::move(request);
        if (replace)
            m_pending->request.mode = UploadMode::REPLACE;
        // A local copy of the shared pointer, because the running caller moves m_pending out
        // before it finishes the request.
        const std::shared_ptr<Pending> pending = m_pending;
        co_await pending->done.wait();
        // result is set before done.finish, so it is filled when the wait returns.
        co_return *pending->result;
    }
    m_uploading = true;
    QPointer<CloudVaultSync> self(this);
    Result<CloudVaultRecord> result = co_await runUpload(std::move(request));
    // The caller that started the upload keeps draining the pending slot after its own upload, but
    // returns only its own result.
    while (self && m_pending) {
        const std::shared_ptr<Pending> next = std::move(m_pending);
        m_pending.reset();
        next->result = co_await runUpload(next->request);
        // The value passed is unused; waiters read next->result.
        next->done.finish(0);
    }
    // If the object is gone, m_uploading must not be touched.
    if (!self)
        co_return result;
    m_uploading = false;
    co_return result;
}

QCoro::Task<Result<CloudVaultRecord>> CloudVaultSync::runUpload(UploadRequest request)
{
    // Every wait may outlast this object (the application closing): `self` tells.
    QPointer<CloudVaultSync> self(this);
    const auto gone = [] { return fail(QStringLiteral("the cloud vault sync has ended")); };
    // Each conflict restarts from a fresh fetch, so a copy stored in between is opened and merged
    // too.
    for (int attempt = 0; attempt < MAX_STORE_ATTEMPTS; ++attempt) {
        auto current = co_await m_service.fetch();
        if (!self)
            co_return gone();
        if (!current)
            co_return std::move(current).takeError();
        auto local = localEntries(request.connections);
        if (!local)
            co_return std::move(local).takeError();
        VaultEntries entries = std::move(*local);

        const std::optional<VaultLedger::Seen> seen = m_ledger.seen();
        // Unseen means a cloud copy exists and the ledger's last seen id or revision does not
        // match it, or the revision is 0, which cannot be compared. For example, seen {A, 5}
        // against a cloud {A, 6} counts as unseen.
        const bool unseen = *current &&
            (!seen || seen->recordId != (*current)->id || seen->revision != (*current)->revision ||
             (*current)->revision == 0);
        // A copy this device has seen is opened anyway when the password has not opened or written it in
        // this run: a different password must not quietly re-encrypt it.
        const bool unproven = *current && m_provenPassword != request.password;
        // REPLACE never opens the cloud copy: only local entries are sealed, whatever password the
        // stored copy used.
        if ((unseen || unproven) && request.mode == UploadMode::MERGE) {
            auto cloud = co_await openRecord(**current, request.password);
            if (!self)
                co_return gone();
            if (!cloud)
                co_return std::move(cloud).takeError();
            // Opening the copy proves the password, so the next upload in this run can skip
            // opening a copy it has already seen.
            m_provenPassword = request.password;
            const VaultMerge merge = mergeVaultEntries(entries, cloud->entries);
            // The merge's changes are written here before the upload. applyHere sets m_applying,
            // so these writes do not stamp the ledger with the current time.
            if (auto applied = applyHere(merge.toApplyHere); !applied)
                co_return std::move(applied).takeError();
            // The ledger takes the merged stamps, so this device's record matches what goes to the
            // cloud.
            m_ledger.adopt(merge.merged);
            entries = merge.merged;
        }

        if (m_beforeStore)
            co_await m_beforeStore();
        VaultPayload payload;
        // exportedAt comes from m_clock, as UTC ISO text with milliseconds.
        payload.exportedAt = QDateTime::fromMSecsSinceEpoch(m_clock(), Qt::UTC).toString(Qt::ISODateWithMs);
        payload.connections = request.connections;
        payload.entries = entries;
        QJsonObject record = co_await sealRecord(std::move(payload), request.password);
        if (!self)
            co_return gone();
        // deviceId is added after sealing, so it sits beside the encrypted blob, not inside it.
        record.insert(QStringLiteral("deviceId"), deviceId());

        // The expected revision is 0 when the service holds no copy.
        auto stored = co_await m_service.store(record, *current ? (*current)->revision : 0);
        if (!self)
            co_return gone();
        if (!stored)
            co_return std::move(stored).takeError();
        if (stored->conflict)
            continue;
        // The stored record becomes the seen one, so the next upload skips opening it unless the
        // password changes.
        m_ledger.setSeen({stored->record.id, stored->record.revision});
        m_provenPassword = request.password;
        co_return stored->record;
    }
    // Reached only when every attempt ended in a conflict.
    co_return fail(message(QStringLiteral("vaultSaveFailed")));
}

Result<VaultEntries> CloudVaultSync::localEntries(const QList<ConnectionRecord> &connections)
{
    const QHash<QString, VaultLedger::Stamp> stamps = m_ledger.stamps();
    QStringList ids;
    QSet<QString> listed;
    // Connection ids are deduplicated in order; the ids stamped in the ledger but not listed are
    // appended, so their credentials and deletions are gathered too.
    for (const ConnectionRecord &connection : connections) {
        if (!listed.contains(connection.id)) {
            listed.insert(connection.id);
            ids.append(connection.id);
        }
    }
    for (auto it = stamps.cbegin(); it != stamps.cend(); ++it) {
        if (!listed.contains(it.key()))
            ids.append(it.key());
    }
    auto found = m_vault.collectCredentials(ids);
    if (!found)
        return std::move(found).takeError();

    VaultEntries entries;
    for (const auto &[id, credential] : *found) {
        const auto stamp = stamps.constFind(id);
        if (stamp != stamps.cend() && !stamp->deleted) {
            entries.insert(id, {stamp->updatedAt, credential});
        } else {
            // Saved before this device kept times: of unknown age, so any dated entry elsewhere is newer.
            entries.insert(id, {0, credential});
        }
    }
    // Only a removal the user made is a deletion; a credential that merely is not here (one kept for a
    // single run, say) leaves the cloud's entry alone.
    for (auto it = stamps.cbegin(); it != stamps.cend(); ++it) {
        // A deletion stamp whose credential is absent here becomes an entry without a credential,
        // dated by its stamp.
        if (it->deleted && !entries.contains(it.key()))
            entries.insert(it.key(), {it->updatedAt, std::nullopt});
    }
    return entries;
}

QCoro::Task<Result<VaultPayload>> CloudVaultSync::openRecord(CloudVaultRecord record, QString password)
{
    const auto salt =
        QByteArray::fromBase64Encoding(record.salt.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A salt that is not valid base64 is reported as a damaged vault.
    if (!salt)
        co_return fail(message(QStringLiteral("vaultDamaged")));
    // The worker captures copies of the password, salt and blob; the derived key is wiped there,
    // and only the plaintext leaves it.
    auto work = [password, salt = salt.decoded, blob = record.encryptedBlob] {
        QByteArray key = vaultcrypto::deriveKey(password, salt);
        Result<QByteArray> plaintext = vaultcrypto::openBlob(key, blob);
        vaultcrypto::wipe(key);
        return Opened {plaintext ? std::optional<QByteArray>(*plaintext) : std::nullopt};
    };
    QPointer<CloudVaultSync> self(this);
    const Opened opened = co_await runOffThread(std::move(work));
    if (!self)
        co_return fail(QStringLiteral("the cloud vault sync has ended"));
    // Any failure to open the blob is reported as a password mismatch.
    if (!opened.plaintext)
        co_return fail(message(QStringLiteral("vaultPasswordMismatch")));
    auto payload = VaultPayload::fromJson(*opened.plaintext);
    if (!payload)
        co_return fail(message(QStringLiteral("vaultDamaged")));
    co_return payload;
}

QCoro::Task<QJsonObject> CloudVaultSync::sealRecord(VaultPayload payload, QString password)
{
    const QByteArray plaintext = payload.toJson();
    auto work = [password, plaintext] {
        // A fresh random salt for each seal, so each upload is encrypted under a newly derived
        // key.
        const QByteArray salt = vaultcrypto::randomBytes(vaultcrypto::SALT_BYTES);
        QByteArray key = vaultcrypto::deriveKey(password, salt);
        const QString blob = vaultcrypto::sealBlob(key, plaintext);
        vaultcrypto::wipe(key);
        return QJsonObject {{QStringLiteral("scopeType"), QStringLiteral("user")},
                            {QStringLiteral("vaultVersion"), VaultPayload::VERSION},
                            {QStringLiteral("salt"), QString::fromLatin1(salt.toBase64())},
                            {QStringLiteral("encryptedVaultKey"), QStringLiteral("password-derived")},
                            {QStringLiteral("encryptedBlob"), blob},
                            {QStringLiteral("blobSha256"), vaultcrypto::sha256Base64(blob)}};
    };
    co_return co_await runOffThread(std::move(work));
}

Result<void> CloudVaultSync::applyHere(const VaultEntries &entries)
{
    // m_applying suppresses noteLocalChange during these writes; callers adopt the entries' own
    // stamps afterwards. It is reset even after a failure, because the loop has no early return.
    m_applying = true;
    Result<void> outcome;
    // Stops at the first failure; entries written before it stay written.
    for (auto it = entries.cbegin(); it != entries.cend() && outcome; ++it) {
        outcome = it->credential
            ? m_vault.saveConnectionCredential(it.key(), CredentialForm::from(*it->credential, true))
            : m_vault.removeConnectionCredential(it.key());
    }
    m_applying = false;
    return outcome;
}

QCoro::Task<Result<std::optional<VaultPayload>>> CloudVaultSync::restoreVault(QString password)
{
    QPointer<CloudVaultSync> self(this);
    auto current = co_await m_service.fetch();
    if (!current)
        co_return std::move(current).takeError();
    // No copy in the cloud gives an empty optional, not an error.
    if (!*current)
        co_return std::optional<VaultPayload>();
    if (!self)
        co_return fail(QStringLiteral("the cloud vault sync has ended"));
    auto payload = co_await openRecord(**current, password);
    if (!self)
        co_return fail(QStringLiteral("the cloud vault sync has ended"));
    // Every open failure, whether a password mismatch or damage, is reported here as one restore
    // failure.
    if (!payload)
        co_return fail(message(QStringLiteral("vaultRestoreFailed")));

    // Every credential of the copy is written; a deletion only where it is newer than what is here.
    const QHash<QString, VaultLedger::Stamp> stamps = m_ledger.stamps();
    VaultEntries restored;
    for (auto it = payload->entries.cbegin(); it != payload->entries.cend(); ++it) {
        const auto stamp = stamps.constFind(it.key());
        // A deletion applies only when this device has no stamp for the id or an older one. With a
        // local stamp of 200, a cloud deletion at 100 is ignored, and one at 300 removes the
        // credential.
        if (!it->deleted() || stamp == stamps.cend() || stamp->updatedAt < it->updatedAt)
            restored.insert(it.key(), *it);
    }
    if (auto applied = applyHere(restored); !applied)
        co_return std::move(applied).takeError();
    m_ledger.adopt(restored);
    // The fetched record becomes the seen one, so the next upload with this password does not
    // reopen it.
    m_ledger.setSeen({(*current)->id, (*current)->revision});
    m_provenPassword = password;
    co_return std::optional<VaultPayload>(std::move(*payload));
}

QCoro::Task<Result<void>> CloudVaultSync::publishDeviceKey()
{
    auto key = m_deviceKeys.publicKey();
    if (!key)
        co_return std::move(key).takeError();
    // The public key object is serialised as compact JSON text inside a string member.
    const QJsonObject body {
        {QStringLiteral("keyId"), DEVICE_KEY_ID},
        {QStringLiteral("publicKey"), QString::fromUtf8(QJsonDocument(*key).toJson(QJsonDocument::Compact))},
        {QStringLiteral("algorithm"), DEVICE_KEY_ALGORITHM},
        {QStringLiteral("deviceId"), deviceId()}};
    co_return co_await m_service.publishKey(body);
}

bool CloudVaultSync::isVaultSyncEnabled() const
{
    // Sync counts as enabled only when the stored flag is exactly "1".
    return m_storage.get(SYNC_FLAG_KEY) == QStringLiteral("1");
}

void CloudVaultSync::setVaultSync(bool on, std::optional<QString> password)
{
    if (on) {
        (void)m_storage.set(SYNC_FLAG_KEY, QStringLiteral("1"));
        // Turning sync on without a password keeps any password already held.
        if (password)
            m_password = std::move(password);
    } else {
        (void)m_storage.remove(SYNC_FLAG_KEY);
        // Turning sync off forgets both passwords; turning it on leaves the proven password as it
        // is.
        m_password.reset();
        m_provenPassword.reset();
    }
    Q_EMIT changed();
}

void CloudVaultSync::unlockVault(const QString &password)
{
    // Unlocking also turns sync on.
    m_password = password;
    (void)m_storage.set(SYNC_FLAG_KEY, QStringLiteral("1"));
    Q_EMIT changed();
}

void CloudVaultSync::lockVault()
{
    // Locking keeps the stored flag, so syncing resumes after unlockVault supplies a password
    // again.
    m_password.reset();
    m_provenPassword.reset();
    Q_EMIT changed();
}

QCoro::Task<bool> CloudVaultSync::syncVaultIfEnabled(QList<ConnectionRecord> connections)
{
    // false when sync is off or no password is held. true only means an upload was attempted; its
    // result is discarded.
    if (!isVaultSyncEnabled() || !m_password)
        co_return false;
    (void)co_await uploadVault(std::move(connections), *m_password);
    co_return true;
}

QString CloudVaultSync::deviceId()
{
    // The id is made once and kept in storage; an empty stored value counts as missing.
    if (const std::optional<QString> stored = m_storage.get(DEVICE_ID_KEY); stored && !stored->isEmpty())
        return *stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    (void)m_storage.set(DEVICE_ID_KEY, made);
    return made;
}

void CloudVaultSync::noteLocalChange(const QString &connectionId, bool removed)
{
    // No stamps while applyHere writes entries, and none for reserved ids.
    if (m_applying || connectionId.startsWith(RESERVED_ID_PREFIX))
        return;
    // The stamp's time comes from m_clock, the same clock that dates exports.
    m_ledger.setStamp(connectionId, {m_clock(), removed});
}

QString CloudVaultSync::message(const QString &key) const
{
    return m_language.t(key);
}

} // namespace brivane::client
