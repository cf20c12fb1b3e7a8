/*
 * Holds the client's SSH connections, the current selection, an error and a notice in m_state, and
 * talks to the service's ssh endpoints through ApiClient. Every state change goes through update,
 * which emits changed. Create and update send bodies without secrets and save the credential in
 * the client vault; connect fetches credentials from the vault or a prompt and puts them in the
 * request body. Async methods hold a QPointer to themselves, and those that compare generation()
 * drop answers arriving after a sign-out, a new sign-in or a reset. Concurrent connect calls for
 * one id share a single attempt, a heartbeat timer polls watched connections, and sign-out
 * disconnects live links and clears the state.
 */
#include "store/ConnectionStore.h"

#include "api/ApiClient.h"
#include "api/ServiceSession.h"
#include "api/SignOutReset.h"
#include "i18n/LanguageStore.h"
#include "model/ConnectionGroups.h"
#include "model/ConnectionTransfer.h"
#include "model/JsonFields.h"
#include "profile/RuntimeProfile.h"
#include "storage/KeyValueStorage.h"
#include "store/CredentialPrompt.h"
#include "store/SharedOutcome.h"
#include "vault/ClientCredentialVault.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimer>

#include <vector>

namespace brivane::client {
namespace {

const QString kCreatePath = QStringLiteral("/api/v1/ssh/create_connection");
const QString kUpdatePath = QStringLiteral("/api/v1/ssh/update_connection");
const QString kDeletePath = QStringLiteral("/api/v1/ssh/delete_connection");
const QString kGetPath = QStringLiteral("/api/v1/ssh/get_connection");
const QString kListPath = QStringLiteral("/api/v1/ssh/connection_list");
const QString kConnectPath = QStringLiteral("/api/v1/ssh/connect");
const QString kDisconnectPath = QStringLiteral("/api/v1/ssh/disconnect");
const QString kTestPath = QStringLiteral("/api/v1/ssh/test_connection");
const QString kForgetHostKeyPath = QStringLiteral("/api/v1/ssh/forget_host_key");

// Links left open by an earlier run are closed at most once per process.
bool g_liveLinksReset = false;

QueryMap byId(const QString &connectionId)
{
    QueryMap query;
    query.append({QStringLiteral("connectionId"), connectionId});
    return query;
}

QString answeredId(const ApiEnvelope &envelope)
{
    return json::textOf(envelope.data.toObject().value(QStringLiteral("connectionId")));
}

// Connected, connecting and failed records are polled. Disconnected ones are left alone until
// something else changes them.
bool isWatchedByHeartbeat(ConnectionStatus status)
{
    return status == ConnectionStatus::CONNECTED || status == ConnectionStatus::CONNECTING ||
           status == ConnectionStatus::FAILED;
}

// With prefix "jump", "authType" becomes "jumpAuthType" and "privateKey" becomes "jumpPrivateKey";
// with an empty prefix the names stay as they are. Password and key are written only when present.
void putCredential(QJsonObject &body, const Credential &credential, const QString &prefix)
{
    const auto name = [&prefix](const QString &member) {
        return prefix.isEmpty() ? member : prefix + member.at(0).toUpper() + member.mid(1);
    };
    body.insert(name(QStringLiteral("authType")), credential.authType);
    if (credential.password)
        body.insert(name(QStringLiteral("password")), *credential.password);
    if (credential.privateKey)
        body.insert(name(QStringLiteral("privateKey")), *credential.privateKey);
    // A passphrase is sent only alongside a private key; on its own it is dropped.
    if (credential.privateKey && credential.passphrase)
        body.insert(name(QStringLiteral("passphrase")), *credential.passphrase);
}

} // namespace

ConnectionStore::ConnectionStore(ApiClient &api, RuntimeProfile &profile, KeyValueStorage &storage,
                                 ClientCredentialVault &vault, LanguageStore &language, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_profile(profile)
    , m_storage(storage)
    , m_vault(vault)
    , m_language(language)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_heartbeat(new QTimer(this))
{
    m_state.serverUrl = m_profile.serviceBaseUrl();
    m_state.serverStatus.url = m_state.serverUrl;
    m_heartbeat->setInterval(HEARTBEAT_INTERVAL_MS);
    QObject::connect(m_heartbeat, &QTimer::timeout, this, [this] { heartbeatTick(); });
    // Two callbacks are registered for sign-out: one sends disconnects for connected links, the
    // other stops the heartbeat and clears the state. The returned handle is kept so that the
    // destructor can unregister them.
    m_leaveSignOutReset = m_api.signOutReset().add({[this] { sendLiveConnectionDisconnects(); },
                                                    [this] {
                                                        stopHeartbeat();
                                                        reset();
                                                    }});
}

ConnectionStore::~ConnectionStore()
{
    m_leaveSignOutReset();
}

// The pair changes when the session gets a new generation or when reset runs. Tasks compare it
// before and after an await to tell a stale answer.
std::pair<quint64, quint64> ConnectionStore::generation() const
{
    return {m_api.session().generation(), m_resets};
}

void ConnectionStore::forgetLiveLinkResetForTesting()
{
    g_liveLinksReset = false;
}

// There is one changed signal per call, even when the change leaves the state as it was.
void ConnectionStore::update(const std::function<void(State &)> &change)
{
    change(m_state);
    Q_EMIT changed();
}

QString ConnectionStore::message(const QString &key) const
{
    return m_language.t(key);
}

void ConnectionStore::failWith(const ApiEnvelope &envelope, const QString &messageKey)
{
    // The service's own info text is preferred over the localized fallback.
    const QString error = envelope.info.isEmpty() ? message(messageKey) : envelope.info;
    update([&](State &s) { s.error = error; });
}

void ConnectionStore::failWithNetworkError()
{
    const QString error = message(QStringLiteral("serverNetworkError"));
    update([&](State &s) { s.error = error; });
}

void ConnectionStore::setStatus(const QString &id, ConnectionStatus status)
{
    update([&](State &s) {
        for (ConnectionRecord &connection : s.connections) {
            if (connection.id == id)
                connection.status = status;
        }
    });
}

void ConnectionStore::startCloudVaultSync()
{
    // The sync callback is optional and, when set, gets the whole list after each create, update
    // or remove.
    if (m_cloudVaultSync)
        m_cloudVaultSync(m_state.connections);
}

std::optional<ConnectionRecord> ConnectionStore::connection(const QString &id) const
{
    for (const ConnectionRecord &connection : m_state.connections) {
        if (connection.id == id)
            return connection;
    }
    return std::nullopt;
}

QCoro::Task<> ConnectionStore::fetchConnections(FetchOptions options)
{
    // The error is cleared at the start, so a failure from an earlier call does not linger past a
    // refetch.
    update([](State &s) {
        s.loading = true;
        s.error.reset();
    });
    QPointer<ConnectionStore> self(this);
    const auto generation = this->generation();
    const ApiEnvelope envelope = co_await m_api.apiGet(kListPath);
    // A list that arrives after a sign-out or a new sign-in is another user's.
    if (!self || this->generation() != generation)
        co_return;

    // An envelope without data shows the service's message, and data that is not an array counts
    // as a network error. Either way the list keeps its previous contents.
    if (!envelope.hasData()) {
        failWith(envelope, QStringLiteral("fetchConnectionsFailed"));
    } else if (!envelope.data.isArray()) {
        failWithNetworkError();
    } else {
        // Groups are stored locally and attached to each record by its id; the service does not
        // return them.
        const ConnectionGroups groups = ConnectionGroups::load(m_storage);
        const qint64 now = m_clock();
        QList<ConnectionRecord> list;
        for (const QJsonValue &value : envelope.data.toArray()) {
            const QJsonObject record = value.toObject();
            const QString id = json::textOf(record.value(QStringLiteral("connectionId")));
            list.append(ConnectionRecord::fromService(record, groups.groupOf(id), now));
        }

        // The first fetch in the process that asks for it disconnects links left connected by an
        // earlier run. All requests are started before any is awaited, and afterwards the local
        // records are marked disconnected whatever each answer was.
        if (options.resetActiveSessions && !g_liveLinksReset) {
            g_liveLinksReset = true;
            std::vector<QCoro::Task<ApiEnvelope>> disconnects;
            for (const ConnectionRecord &connection : list) {
                if (connection.status != ConnectionStatus::CONNECTED)
                    continue;
                const QueryMap query = byId(connection.id);
                disconnects.push_back(m_api.apiPost(kDisconnectPath, std::nullopt, query));
            }
            for (QCoro::Task<ApiEnvelope> &disconnect : disconnects)
                co_await disconnect;
            if (!self || this->generation() != generation)
                co_return;
            for (ConnectionRecord &connection : list) {
                if (connection.status == ConnectionStatus::CONNECTED)
                    connection.status = ConnectionStatus::DISCONNECTED;
            }
        }

        // The whole list is replaced, and a successful list marks the server as reachable.
        update([&](State &s) {
            s.connections = list;
            s.serverStatus.connected = true;
            s.error.reset();
        });
        QStringList ids;
        for (const ConnectionRecord &connection : list)
            ids.append(connection.id);
        // Vault migration is given every listed id after each successful fetch.
        m_vault.migrateLegacyCredentials(ids);
    }
    // This is reached after a failed or a successful fetch alike, so loading ends in both cases.
    update([](State &s) { s.loading = false; });
}

QCoro::Task<bool> ConnectionStore::createConnection(ConnectionForm form)
{
    update([](State &s) { s.error.reset(); });
    QPointer<ConnectionStore> self(this);
    // Secrets stay out of the body sent to the service; the vault receives them once the id is
    // known.
    const QJsonObject body = form.toJsonWithoutSecrets();
    const ApiEnvelope envelope = co_await m_api.apiPost(kCreatePath, body);
    if (!self)
        co_return false;
    if (!envelope.hasData()) {
        failWith(envelope, QStringLiteral("createConnectionFailed"));
        co_return false;
    }

    // The refetch puts the new record in the list before its credential is saved and it is made
    // current. The refetch also clears the error.
    co_await fetchConnections();
    if (!self)
        co_return false;
    const QString id = answeredId(envelope);
    // The connection already exists on the service at this point. A vault failure returns false
    // with the network error and leaves the record in the list, which SshConfigImportRunner
    // detects through appearedConnection.
    if (auto saved = m_vault.saveConnectionCredential(id, form.credentialForm()); !saved) {
        failWithNetworkError();
        co_return false;
    }
    // Making the new connection current is what SshConfigImportRunner reads as the created id.
    update([&](State &s) { s.currentConnectionId = id; });
    startCloudVaultSync();
    co_return true;
}

QCoro::Task<bool> ConnectionStore::updateConnection(ConnectionForm form)
{
    update([](State &s) { s.error.reset(); });
    QPointer<ConnectionStore> self(this);
    const QJsonObject body = form.toJsonWithoutSecrets();
    const ApiEnvelope envelope = co_await m_api.apiPost(kUpdatePath, body);
    if (!self)
        co_return false;
    if (!envelope.hasData()) {
        failWith(envelope, QStringLiteral("updateConnectionFailed"));
        co_return false;
    }

    const CredentialForm credential = form.credentialForm();
    // Only a form that carries credential input touches the vault, so editing other fields keeps
    // the stored credential.
    if (ClientCredentialVault::hasCredentialInput(credential)) {
        QString id = answeredId(envelope);
        // When the service answers without an id, the form's own id is used.
        if (id.isEmpty())
            id = form.connectionId.value_or(QString());
        if (auto saved = m_vault.saveConnectionCredential(id, credential); !saved) {
            failWithNetworkError();
            co_return false;
        }
    }
    co_await fetchConnections();
    if (!self)
        co_return false;
    startCloudVaultSync();
    co_return true;
}

QCoro::Task<> ConnectionStore::removeConnection(QString id)
{
    update([](State &s) { s.error.reset(); });
    QPointer<ConnectionStore> self(this);
    const QueryMap query = byId(id);
    const ApiEnvelope envelope = co_await m_api.apiPost(kDeletePath, std::nullopt, query);
    if (!self)
        co_return;
    // Success here is judged by ok(), not hasData() as for create.
    if (!envelope.ok()) {
        failWith(envelope, QStringLiteral("deleteConnectionFailed"));
        co_return;
    }
    // The record is gone on the service; a keychain that cannot forget it now must not undo that.
    (void)m_vault.removeConnectionCredential(id);
    // The record is removed locally without a refetch. The selection is dropped if it pointed at
    // that record.
    update([&](State &s) {
        s.connections.removeIf([&](const ConnectionRecord &connection) { return connection.id == id; });
        if (s.currentConnectionId == id)
            s.currentConnectionId.reset();
    });
    startCloudVaultSync();
}

void ConnectionStore::selectConnection(const std::optional<QString> &id)
{
    update([&](State &s) { s.currentConnectionId = id; });
}

QCoro::Task<std::optional<ConnectionRecord>> ConnectionStore::getConnectionDetail(QString id)
{
    QPointer<ConnectionStore> self(this);
    const QueryMap query = byId(id);
    const ApiEnvelope envelope = co_await m_api.apiGet(kGetPath, query);
    // Any failure, or a destroyed store, yields nullopt. The state is left untouched either way.
    if (!self || !envelope.hasData() || !envelope.data.isObject())
        co_return std::nullopt;
    const QJsonObject record = envelope.data.toObject();
    const QString answered = json::textOf(record.value(QStringLiteral("connectionId")));
    co_return ConnectionRecord::fromService(record, ConnectionGroups::load(m_storage).groupOf(answered), m_clock());
}

void ConnectionStore::setServerStatus(const ServerStatusPatch &patch)
{
    update([&](State &s) {
        // Only the fields present in the patch are applied.
        if (patch.connected)
            s.serverStatus.connected = *patch.connected;
        if (patch.url)
            s.serverStatus.url = *patch.url;
    });
}

void ConnectionStore::setServerUrl(const QString &url)
{
    // The URL is in use even when storing it failed; the profile keeps it for the run.
    (void)m_profile.setServiceBaseUrl(url);
    update([&](State &s) {
        s.serverUrl = url;
        s.serverStatus.url = url;
    });
}

void ConnectionStore::clearError()
{
    update([](State &s) { s.error.reset(); });
}

void ConnectionStore::clearNotice()
{
    update([](State &s) { s.notice.reset(); });
}

QCoro::Task<ApiEnvelope> ConnectionStore::testConnection(ConnectionForm form)
{
    // The raw envelope goes back to the caller; the state is not changed.
    co_return co_await m_api.apiPost(kTestPath, form.toJson());
}

QCoro::Task<bool> ConnectionStore::forgetHostKey(QString id)
{
    update([](State &s) { s.error.reset(); });
    QPointer<ConnectionStore> self(this);
    const auto generation = this->generation();
    const ApiEnvelope envelope = co_await m_api.apiPost(kForgetHostKeyPath, std::nullopt, byId(id));
    if (!self || this->generation() != generation)
        co_return false;
    if (!envelope.ok()) {
        failWith(envelope, QStringLiteral("forgetHostKeyFailed"));
        co_return false;
    }
    // The pin belongs to the address, so every connection to it loses it.
    const std::optional<ConnectionRecord> forgotten = connection(id);
    update([&](State &s) {
        for (ConnectionRecord &record : s.connections) {
            if (record.id == id || (forgotten && record.port == forgotten->port &&
                                    record.host.compare(forgotten->host, Qt::CaseInsensitive) == 0))
                record.hostKeyFingerprint.reset();
        }
    });
    co_return true;
}

void ConnectionStore::followHostKey(const QString &id, const ApiEnvelope &envelope)
{
    const QJsonObject data = envelope.data.toObject();
    const QJsonObject hostKey = data.value(QStringLiteral("hostKey")).toObject();
    const QString fingerprint = json::textOf(hostKey.value(QStringLiteral("fingerprint")));
    const QString event = json::textOf(hostKey.value(QStringLiteral("event")));
    const std::optional<ConnectionRecord> record = connection(id);
    // Nothing happens without a known record and a fingerprint in the answer.
    if (!record || fingerprint.isEmpty())
        return;
    const MessageParams params {{QStringLiteral("address"), record->host + QLatin1Char(':') + QString::number(record->port)},
                                {QStringLiteral("fingerprint"), fingerprint}};
    if (!envelope.ok()) {
        // A failed connect shows a message only for a changed key; other events on failure are
        // ignored.
        if (event == QStringLiteral("CHANGED")) {
            const QString error = m_language.t(QStringLiteral("hostKeyChangedRefused"), params);
            update([&](State &s) { s.error = error; });
        }
        return;
    }
    const std::optional<QString> pinned = presentText(json::textOf(data.value(QStringLiteral("hostKeyFingerprint"))));
    const QString notice = m_language.t(QStringLiteral("hostKeyTrustedNew"), params);
    update([&](State &s) {
        for (ConnectionRecord &connection : s.connections) {
            // The record's fingerprint is replaced only when the answer carries a pinned one.
            if (connection.id == id && pinned)
                connection.hostKeyFingerprint = pinned;
        }
        // The notice is set only for a newly trusted key.
        if (event == QStringLiteral("TRUSTED_NEW"))
            s.notice = notice;
    });
}

void ConnectionStore::setConnectionGroup(const QString &id, const QString &group)
{
    // The normalized group is both stored and shown, so the list and the storage agree. A failed
    // save is ignored and the in-memory change stays.
    const QString normalized = ConnectionGroups::normalize(group);
    ConnectionGroups groups = ConnectionGroups::load(m_storage);
    groups.assign(id, normalized);
    (void)groups.save(m_storage);
    update([&](State &s) {
        for (ConnectionRecord &connection : s.connections) {
            if (connection.id == id)
                connection.group = normalized;
        }
    });
}

QString ConnectionStore::exportConnections() const
{
    // The document is stamped with the m_clock time in UTC.
    return buildExportDocument(m_state.connections, QDateTime::fromMSecsSinceEpoch(m_clock(), Qt::UTC));
}

QCoro::Task<ConnectionStore::ImportCounts> ConnectionStore::importConnections(QString text)
{
    const ImportDocument document = ImportDocument::parse(text);
    // A document that cannot be parsed sets the error and returns before any request is made.
    if (document.problem) {
        const QString key = *document.problem == ImportProblem::InvalidJson
                                ? QStringLiteral("importJsonInvalid")
                                : QStringLiteral("importConnectionsArrayMissing");
        const QString error = message(key);
        update([&](State &s) { s.error = error; });
        co_return ImportCounts{0, 1};
    }

    QPointer<ConnectionStore> self(this);
    const auto generation = this->generation();
    ConnectionGroups groups = ConnectionGroups::load(m_storage);
    ImportCounts counts;
    bool credentialLost = false;
    // Items are created one at a time, in document order. Invalid items are counted as failed
    // without a request.
    for (const ImportItem &item : document.items) {
        if (!item.isValid()) {
            ++counts.failed;
            continue;
        }
        const QJsonObject body = item.createBody();
        const ApiEnvelope envelope = co_await m_api.apiPost(kCreatePath, body);
        // After a sign-out or reset mid-import, the counts so far are returned and the group
        // assignments are not saved.
        if (!self || this->generation() != generation)
            co_return counts;
        if (!envelope.hasData()) {
            ++counts.failed;
            continue;
        }
        // A group is assigned only when the service answers with an id, but the item counts as a
        // success either way.
        if (const QString id = answeredId(envelope); !id.isEmpty()) {
            groups.assign(id, item.group);
            // The connection exists on the service either way; a credential the keychain refused is
            // reported once the list is loaded, and the connect prompt will ask for it.
            if (!m_vault.saveConnectionCredential(id, item.credentialForm()))
                credentialLost = true;
        }
        ++counts.success;
    }
    (void)groups.save(m_storage);
    // The credential error is set after the refetch, because fetchConnections clears the error.
    co_await fetchConnections();
    if (self && credentialLost)
        failWithNetworkError();
    co_return counts;
}

QCoro::Task<bool> ConnectionStore::connect(QString id)
{
    // A second caller for the same id, while an attempt is running, waits on the same outcome
    // instead of starting another connect.
    std::shared_ptr<SharedOutcome> outcome = m_connectsInFlight.value(id);
    if (!outcome) {
        outcome = std::make_shared<SharedOutcome>();
        m_connectsInFlight.insert(id, outcome);
        // The attempt is started but not awaited here; every caller, the first included, resumes
        // through the outcome's wait.
        attemptConnect(id, outcome);
    }
    const int connected = co_await outcome->wait();
    co_return connected != 0;
}

QCoro::Task<> ConnectionStore::attemptConnect(QString id, std::shared_ptr<SharedOutcome> outcome)
{
    QPointer<ConnectionStore> self(this);
    const bool connected = co_await runConnect(id);
    // The entry is removed only if it still belongs to this attempt, so a newer attempt stored
    // under the same id is kept.
    if (self && m_connectsInFlight.value(id) == outcome)
        m_connectsInFlight.remove(id);
    // The outcome is finished even if the store is gone, so the callers waiting on it still
    // resume.
    outcome->finish(connected ? 1 : 0);
}

QCoro::Task<Result<std::optional<Credential>>> ConnectionStore::obtainCredential(QString id, QString label,
                                                                                AuthType authType)
{
    auto loaded = m_vault.loadConnectionCredential(id);
    // A vault error, a stored credential or the lack of a prompt returns what the vault gave. Only
    // a missing credential with a prompt set reaches the prompt.
    if (!loaded || *loaded || !m_prompt)
        co_return loaded;

    // Without a usable keychain the answer is kept for this run only, and the prompt says so.
    const bool remember = m_vault.keychainAvailable();
    QPointer<ConnectionStore> self(this);
    std::shared_ptr<CredentialPrompt> prompt = m_prompt;
    const std::optional<QString> answer = co_await prompt->ask(
        label, authType, remember ? CredentialKeeping::KEYCHAIN : CredentialKeeping::THIS_RUN_ONLY);
    // A cancelled or blank answer is an empty credential, not an error, so the caller shows the
    // edit-connection message.
    if (!self || !answer || answer->trimmed().isEmpty())
        co_return std::optional<Credential>();

    Credential credential;
    credential.authType = int(authType);
    // A key answer is trimmed, while a password is kept exactly as typed.
    if (usesPrivateKey(authType))
        credential.privateKey = answer->trimmed();
    else
        credential.password = *answer;
    // A failed save returns the vault's error, which runConnect reports as a network error.
    if (auto saved = m_vault.saveConnectionCredential(id, CredentialForm::from(credential, remember)); !saved)
        co_return std::move(saved).takeError();
    co_return std::optional<Credential>(credential);
}

QCoro::Task<bool> ConnectionStore::runConnect(QString id)
{
    QPointer<ConnectionStore> self(this);
    update([](State &s) { s.error.reset(); });
    const std::optional<ConnectionRecord> record = connection(id);
    if (!record) {
        const QString error = message(QStringLiteral("connectionNotFound"));
        update([&](State &s) { s.error = error; });
        co_return false;
    }
    // An already connected record returns true with no request and no status change.
    if (record->status == ConnectionStatus::CONNECTED)
        co_return true;
    setStatus(id, ConnectionStatus::CONNECTING);

    const auto giveUp = [this, &id](const QString &messageKey, ConnectionStatus status) {
        const QString error = message(messageKey);
        update([&](State &s) {
            s.error = error;
            for (ConnectionRecord &connection : s.connections) {
                if (connection.id == id)
                    connection.status = status;
            }
        });
    };

    const auto credential = co_await obtainCredential(id, record->name, record->authType);
    if (!self)
        co_return false;
    // A vault error marks the record failed. A missing credential returns it to disconnected with
    // a message asking to edit the connection.
    if (!credential) {
        giveUp(QStringLiteral("serverNetworkError"), ConnectionStatus::FAILED);
        co_return false;
    }
    if (!*credential) {
        giveUp(QStringLiteral("credentialMissingEditConnection"), ConnectionStatus::DISCONNECTED);
        co_return false;
    }

    std::optional<Credential> jumpCredential;
    // A jump host is used only when it is both enabled and named.
    const bool throughJumpHost = record->jumpEnabled && record->jumpConnectionId;
    if (throughJumpHost) {
        // A jump record absent from the local list leaves jumpCredential empty, and so does a jump
        // host with no credential. Both end in the jump-credential message.
        if (const std::optional<ConnectionRecord> jump = connection(*record->jumpConnectionId)) {
            const QString label = record->name + QStringLiteral(" → ") + jump->name;
            const auto loaded = co_await obtainCredential(jump->id, label, jump->authType);
            if (!self)
                co_return false;
            if (!loaded) {
                giveUp(QStringLiteral("serverNetworkError"), ConnectionStatus::FAILED);
                co_return false;
            }
            jumpCredential = *loaded;
        }
        if (!jumpCredential) {
            giveUp(QStringLiteral("jumpCredentialMissingEditConnection"), ConnectionStatus::DISCONNECTED);
            co_return false;
        }
    }

    QJsonObject body;
    // The target's credential goes in unprefixed and the jump host's with the "jump" prefix, in
    // one body.
    putCredential(body, **credential, QString());
    if (jumpCredential)
        putCredential(body, *jumpCredential, QStringLiteral("jump"));
    const QueryMap query = byId(id);
    const ApiEnvelope envelope = co_await m_api.apiPost(kConnectPath, body, query);
    if (!self)
        co_return false;
    if (envelope.ok()) {
        setStatus(id, ConnectionStatus::CONNECTED);
        // The host key is followed after the status change, so a new-key notice comes with a
        // connected record.
        followHostKey(id, envelope);
        co_return true;
    }
    // On failure the connect error is set first. followHostKey may then replace it with the
    // changed-key refusal.
    const QString error = envelope.info.isEmpty() ? message(QStringLiteral("connectFailed")) : envelope.info;
    update([&](State &s) {
        s.error = error;
        for (ConnectionRecord &connection : s.connections) {
            if (connection.id == id)
                connection.status = ConnectionStatus::FAILED;
        }
    });
    followHostKey(id, envelope);
    co_return false;
}

QCoro::Task<bool> ConnectionStore::disconnect(QString id)
{
    update([](State &s) { s.error.reset(); });
    QPointer<ConnectionStore> self(this);
    const QueryMap query = byId(id);
    const ApiEnvelope envelope = co_await m_api.apiPost(kDisconnectPath, std::nullopt, query);
    if (!self)
        co_return false;
    // The status is changed only when the service confirms; a failure leaves the record as it was.
    if (!envelope.ok()) {
        failWith(envelope, QStringLiteral("disconnectFailed"));
        co_return false;
    }
    setStatus(id, ConnectionStatus::DISCONNECTED);
    co_return true;
}

void ConnectionStore::startHeartbeat()
{
    // Starting an active timer again would restart its interval, so the call is skipped when it is
    // already running.
    if (!m_heartbeat->isActive())
        m_heartbeat->start();
}

void ConnectionStore::stopHeartbeat()
{
    m_heartbeat->stop();
}

bool ConnectionStore::heartbeatRunning() const
{
    return m_heartbeat->isActive();
}

void ConnectionStore::setHeartbeatInterval(int milliseconds)
{
    m_heartbeat->setInterval(milliseconds);
}

QCoro::Task<> ConnectionStore::heartbeatTick()
{
    // The watched records are a snapshot taken at the tick's start. Records added during the tick
    // wait for the next one.
    QList<ConnectionRecord> watched;
    for (const ConnectionRecord &connection : m_state.connections) {
        if (isWatchedByHeartbeat(connection.status))
            watched.append(connection);
    }
    if (watched.isEmpty())
        co_return;

    QPointer<ConnectionStore> self(this);
    for (const ConnectionRecord &before : watched) {
        const QueryMap query = byId(before.id);
        // Requests go one after another. An answer without an object is skipped and the record
        // keeps its status.
        const ApiEnvelope envelope = co_await m_api.apiGet(kGetPath, query);
        if (!self)
            co_return;
        if (!envelope.hasData() || !envelope.data.isObject())
            continue;
        const QJsonObject answer = envelope.data.toObject();
        // A missing status reads as 0.
        const auto status = ConnectionStatus(json::integerOf(answer.value(QStringLiteral("status"))).value_or(0));
        const bool jumpEnabled = json::isTruthy(answer.value(QStringLiteral("jumpEnabled")));
        const std::optional<QString> jumpConnectionId =
            presentText(json::textOf(answer.value(QStringLiteral("jumpConnectionId"))));
        // An unchanged record emits nothing, so a quiet tick causes no changed signal.
        if (status == before.status && jumpEnabled == before.jumpEnabled &&
            jumpConnectionId == before.jumpConnectionId)
            continue;
        update([&](State &s) {
            for (ConnectionRecord &connection : s.connections) {
                if (connection.id != before.id)
                    continue;
                connection.status = status;
                connection.jumpEnabled = jumpEnabled;
                connection.jumpConnectionId = jumpConnectionId;
            }
            // The error is cleared only when a record comes back connected.
            if (status == ConnectionStatus::CONNECTED)
                s.error.reset();
        });
    }
}

void ConnectionStore::reset()
{
    // Raising m_resets makes generation() differ, so tasks started before the reset drop their
    // answers. The server URL and server status survive the reset.
    ++m_resets;
    update([](State &s) {
        s.connections.clear();
        s.currentConnectionId.reset();
        s.loading = false;
        s.error.reset();
        s.notice.reset();
    });
}

void ConnectionStore::markAllDisconnected()
{
    update([](State &s) {
        for (ConnectionRecord &connection : s.connections)
            connection.status = ConnectionStatus::DISCONNECTED;
    });
}

void ConnectionStore::sendLiveConnectionDisconnects()
{
    // A disconnect is sent for each connected record, and the call is not awaited.
    for (const ConnectionRecord &connection : m_state.connections) {
        if (connection.status == ConnectionStatus::CONNECTED)
            m_api.sendKeepalive(m_api.keepaliveRequest(kDisconnectPath, byId(connection.id)));
    }
}

} // namespace brivane::client
