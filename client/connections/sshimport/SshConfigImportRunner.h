#pragma once

#include "sshconfig/SshConfigImport.h"
#include "sshimport/KeyFileReader.h"
#include "sshimport/SshConfigImportPlan.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>

namespace brivane::client {

class ConnectionStore;

enum class SshImportStatus { Created, Failed, Duplicate, Cancelled };

// What became of one connection of the import. notes say why a created connection has no credential,
// why another was not created, or that it was created only as a jump host.
struct SshImportOutcome
{
    QString name;
    QString address; // user@host:port
    SshImportStatus status = SshImportStatus::Created;
    QList<SshConfigReason> notes;
    std::optional<QString> connectionId; // of a created connection
};

struct SshImportReport
{
    QList<SshImportOutcome> outcomes; // in the order they ran
    bool cancelled = false;

    int count(SshImportStatus status) const;
};

// Creates the connections an ssh_config import was confirmed for, one after another: jump hosts first,
// then each chosen host linked to its jump host. Key files are read only by prepare(), which runs once the
// user has confirmed; the keys go to the client vault with the connection, never to the service. A host
// whose key cannot be used is still created, without a credential, and the outcome says why.
class SshConfigImportRunner : public QObject
{
    Q_OBJECT
public:
    // The store must outlive the runner.
    SshConfigImportRunner(ConnectionStore &store, std::shared_ptr<const KeyFileReader> keys,
                          QObject *parent = nullptr);
    ~SshConfigImportRunner() override;

    // Plans the import of the chosen host names against the connections the store holds, and reads every
    // key file the plan needs, each once.
    void prepare(const SshConfigPreview &preview, const QStringList &chosen);
    const SshImportPlan &plan() const { return m_plan; }
    // The key files prepare() found protected by a passphrase, in plan order.
    QStringList encryptedKeyFiles() const;
    // An empty passphrase leaves the key out: its hosts are created without a credential.
    void setPassphrase(const QString &keyFile, const QString &passphrase);

    // Runs the plan. The keys and passphrases are forgotten when it ends.
    QCoro::Task<SshImportReport> run(bool rememberCredentials);
    // The connection being created is finished; the rest are reported as cancelled.
    void cancel();
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    // Before each connection: how many are done, of how many, and which comes now.
    void progressed(int done, int total, const QString &name);
    void stepFinished(const brivane::client::SshImportOutcome &outcome);

private:
    // The form of a step and what is missing from its credential.
    struct Prepared;
    Prepared formFor(const SshImportStep &step, bool remember) const;
    void forgetSecrets();

    ConnectionStore &m_store;
    std::shared_ptr<const KeyFileReader> m_keys;
    SshImportPlan m_plan;
    QHash<QString, KeyFile> m_keyFiles;
    QHash<QString, QString> m_passphrases;
    bool m_running = false;
    bool m_cancelled = false;
};

} // namespace brivane::client
