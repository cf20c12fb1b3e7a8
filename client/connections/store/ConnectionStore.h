#pragma once

#include "Result.h"
#include "api/ApiEnvelope.h"
#include "model/ConnectionRecord.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace brivane::client {

class ApiClient;
class ClientCredentialVault;
class CredentialPrompt;
class KeyValueStorage;
class LanguageStore;
class RuntimeProfile;
class SharedOutcome;

struct ConnectionFetchOptions
{
    // Close the links an earlier run of the application left open; honoured once per process.
    bool resetActiveSessions = false;
};

// The user's SSH connections as the service keeps them, the current connection, the last error, and
// the operations on them: load, create, update, remove, connect, disconnect, the status heartbeat,
// local groups, export and import. Live SSH links are held by the service; credentials come from the
// client vault or, when it has none, from the credential prompt.
class ConnectionStore : public QObject
{
    Q_OBJECT
public:
    static constexpr int HEARTBEAT_INTERVAL_MS = 10000;

    struct ServerStatus
    {
        bool connected = false; // true after a successful list load
        QString url;
    };
    // setServerStatus merges the members that are set.
    struct ServerStatusPatch
    {
        std::optional<bool> connected;
        std::optional<QString> url;
    };

    struct State
    {
        QList<ConnectionRecord> connections; // in the service's order
        std::optional<QString> currentConnectionId;
        ServerStatus serverStatus;
        QString serverUrl;
        bool loading = false;
        std::optional<QString> error;
        // Worth telling but no failure: a host key trusted on first use.
        std::optional<QString> notice;
    };

    using FetchOptions = ConnectionFetchOptions;

    struct ImportCounts
    {
        int success = 0;
        int failed = 0;
        bool operator==(const ImportCounts &) const = default;
    };

    // Called after a create, update or remove with the list as it then stands; not awaited.
    using CloudVaultSync = std::function<void(const QList<ConnectionRecord> &connections)>;
    using Clock = std::function<qint64()>; // ms since the epoch

    // Everything passed in must outlive the store.
    ConnectionStore(ApiClient &api, RuntimeProfile &profile, KeyValueStorage &storage, ClientCredentialVault &vault,
                    LanguageStore &language, QObject *parent = nullptr);
    ~ConnectionStore() override;

    const State &state() const { return m_state; }
    const QList<ConnectionRecord> &connections() const { return m_state.connections; }
    // The held record, if any.
    std::optional<ConnectionRecord> connection(const QString &id) const;

    QCoro::Task<> fetchConnections(FetchOptions options = {});
    QCoro::Task<bool> createConnection(ConnectionForm form);
    QCoro::Task<bool> updateConnection(ConnectionForm form);
    QCoro::Task<> removeConnection(QString id);
    void selectConnection(const std::optional<QString> &id);
    // Asks the service for the record; nothing when it cannot be had.
    QCoro::Task<std::optional<ConnectionRecord>> getConnectionDetail(QString id);
    void setServerStatus(const ServerStatusPatch &patch);
    void setServerUrl(const QString &url);
    void clearError();
    void clearNotice();

    // The test call with the whole form, secrets included; the answer as it came.
    QCoro::Task<ApiEnvelope> testConnection(ConnectionForm form);
    // Forgets the host key the service pinned for the connection's host and port, so that the next strict
    // connect to that address, through any connection, trusts the key it meets.
    QCoro::Task<bool> forgetHostKey(QString id);

    void setConnectionGroup(const QString &id, const QString &group);
    QString exportConnections() const;
    QCoro::Task<ImportCounts> importConnections(QString text);

    // Two calls for one id while the first runs share its attempt and its result.
    QCoro::Task<bool> connect(QString id);
    QCoro::Task<bool> disconnect(QString id);

    void startHeartbeat();
    void stopHeartbeat();
    bool heartbeatRunning() const;

    // Sign-out: no connections, none current, not loading, no error. The store runs it, with
    // stopHeartbeat, as its part of the sign-out reset, whose disconnects it sends first.
    void reset();
    // Sign-in: every held connection DISCONNECTED.
    void markAllDisconnected();
    // While the window unloads and at sign-out: one keep-alive disconnect per CONNECTED connection.
    void sendLiveConnectionDisconnects();

    // Without a prompt, a missing credential is simply missing.
    void setCredentialPrompt(std::shared_ptr<CredentialPrompt> prompt) { m_prompt = std::move(prompt); }
    void setCloudVaultSync(CloudVaultSync sync) { m_cloudVaultSync = std::move(sync); }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setHeartbeatInterval(int milliseconds);

    // The reset of live links runs once per process; tests start each case afresh.
    static void forgetLiveLinkResetForTesting();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> attemptConnect(QString id, std::shared_ptr<SharedOutcome> outcome);
    QCoro::Task<bool> runConnect(QString id);
    // From the vault, else from the prompt (whose answer is then remembered); a vault failure is an error.
    QCoro::Task<Result<std::optional<Credential>>> obtainCredential(QString id, QString label, AuthType authType);
    QCoro::Task<> heartbeatTick();
    QCoro::Task<ApiEnvelope> postCreate(QJsonObject body);
    // Identifies the signed-in user's current list: answers that arrive under another are dropped.
    std::pair<quint64, quint64> generation() const;

    void update(const std::function<void(State &)> &change);
    void setStatus(const QString &id, ConnectionStatus status);
    void failWith(const ApiEnvelope &envelope, const QString &messageKey);
    void failWithNetworkError();
    // What a connect answer says about the host key: a notice for a key trusted now, the pinned
    // fingerprint on the record, a clear error for a changed key.
    void followHostKey(const QString &id, const ApiEnvelope &envelope);
    void startCloudVaultSync();
    QString message(const QString &key) const;

    ApiClient &m_api;
    RuntimeProfile &m_profile;
    KeyValueStorage &m_storage;
    ClientCredentialVault &m_vault;
    LanguageStore &m_language;
    State m_state;
    std::shared_ptr<CredentialPrompt> m_prompt;
    CloudVaultSync m_cloudVaultSync = [](const QList<ConnectionRecord> &) {};
    Clock m_clock;
    QHash<QString, std::shared_ptr<SharedOutcome>> m_connectsInFlight;
    QTimer *m_heartbeat;
    // Changes with every reset; with the session's generation it tells a late answer from a current one.
    quint64 m_resets = 0;
    std::function<void()> m_leaveSignOutReset;
};

} // namespace brivane::client
