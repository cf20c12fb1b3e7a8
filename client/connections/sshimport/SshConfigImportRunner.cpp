/*
 * Drives a confirmed ssh_config import. prepare plans the import against the store's current
 * connections and reads each key file once into m_keyFiles. Before run, the dialog can ask
 * encryptedKeyFiles and hand answers back through setPassphrase. run walks the steps in order:
 * formFor turns each into a ConnectionForm, the store's createConnection is awaited, and an
 * outcome is recorded. cancel sets m_cancelled, which turns the remaining steps into cancelled
 * outcomes. Keys and passphrases are dropped by forgetSecrets at the next prepare, at the end of
 * run and in the destructor.
 */
#include "sshimport/SshConfigImportRunner.h"

#include "i18n/LanguageStore.h"
#include "store/ConnectionStore.h"

#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace brivane::client {
namespace {

SshConfigReason reason(const char *key, MessageParams params)
{
    return {QLatin1String(key), std::move(params)};
}

// formFor calls this only for a key that is not usable. Any state other than Missing or Unreadable
// gets the not-private message.
QString keyProblemKey(KeyFileState state)
{
    switch (state) {
    case KeyFileState::Missing:
        return QStringLiteral("sshImportKeyMissing");
    case KeyFileState::Unreadable:
        return QStringLiteral("sshImportKeyUnreadable");
    default:
        return QStringLiteral("sshImportKeyNotPrivate");
    }
}

// The connection the service created although create reported a failure (the vault refused the
// credential): it is in the reloaded list and was not before.
std::optional<QString> appearedConnection(const QList<ConnectionRecord> &now, const QSet<QString> &before,
                                          const ConnectionForm &form)
{
    // A match needs an id absent from the snapshot taken before create, plus the form's name,
    // host, port and user, each compared exactly. The first such record wins.
    for (const ConnectionRecord &connection : now) {
        if (!before.contains(connection.id) && connection.name == form.connectionName &&
            connection.host == form.host && connection.port == form.port &&
            connection.username == form.username)
            return connection.id;
    }
    return std::nullopt;
}

} // namespace

struct SshConfigImportRunner::Prepared
{
    ConnectionForm form;
    QList<SshConfigReason> notes;
};

int SshImportReport::count(SshImportStatus status) const
{
    return int(std::count_if(outcomes.cbegin(), outcomes.cend(),
                             [status](const SshImportOutcome &outcome) { return outcome.status == status; }));
}

SshConfigImportRunner::SshConfigImportRunner(ConnectionStore &store,
                                             std::shared_ptr<const KeyFileReader> keys, QObject *parent)
    : QObject(parent), m_store(store), m_keys(std::move(keys))
{
}

SshConfigImportRunner::~SshConfigImportRunner()
{
    forgetSecrets();
}

// Secrets from an earlier prepare are cleared first, so no passphrase carries over to a new plan.
void SshConfigImportRunner::prepare(const SshConfigPreview &preview, const QStringList &chosen)
{
    forgetSecrets();
    m_plan = planSshConfigImport(preview, chosen, m_store.connections());
    // keyFiles lists each path once, so the reader is asked once per distinct file even when
    // several hosts share a key.
    for (const QString &path : m_plan.keyFiles())
        m_keyFiles.insert(path, m_keys->read(path));
}

QStringList SshConfigImportRunner::encryptedKeyFiles() const
{
    QStringList files;
    // Walking the plan's list rather than the hash keeps the result in step order.
    for (const QString &path : m_plan.keyFiles()) {
        if (m_keyFiles.value(path).state == KeyFileState::Encrypted)
            files.append(path);
    }
    return files;
}

void SshConfigImportRunner::setPassphrase(const QString &keyFile, const QString &passphrase)
{
    m_passphrases.insert(keyFile, passphrase);
}

void SshConfigImportRunner::cancel()
{
    m_cancelled = true;
}

void SshConfigImportRunner::forgetSecrets()
{
    m_keyFiles.clear();
    m_passphrases.clear();
}

SshConfigImportRunner::Prepared SshConfigImportRunner::formFor(const SshImportStep &step, bool remember) const
{
    Prepared prepared;
    ConnectionForm &form = prepared.form;
    const SshConfigHost &host = step.host;
    form.connectionName = host.name;
    form.host = host.host;
    form.port = host.port;
    form.username = host.username;
    form.authType = host.authType;
    form.rememberCredential = remember;
    // A host with no IdentityFile gets a form with no key and no notes.
    if (!host.identityFile)
        return prepared;

    const QString path = *host.identityFile;
    const MessageParams params {{QStringLiteral("name"), host.name}, {QStringLiteral("file"), path}};
    // A path prepare never read is treated as Missing.
    const KeyFile key = m_keyFiles.value(path, KeyFile {path, KeyFileState::Missing, {}});
    // The connection is still created with the form's other fields but without a key; the note
    // explains why.
    if (!key.isUsable()) {
        prepared.notes.append({keyProblemKey(key.state), params});
        return prepared;
    }
    if (key.state == KeyFileState::Encrypted) {
        const QString passphrase = m_passphrases.value(path);
        // An empty or unset passphrase leaves the key out as well, so an encrypted key is never
        // sent without its passphrase.
        if (passphrase.isEmpty()) {
            prepared.notes.append(reason("sshImportPassphraseMissing", params));
            return prepared;
        }
        form.passphrase = passphrase;
    }
    form.privateKey = key.text;
    return prepared;
}

QCoro::Task<SshImportReport> SshConfigImportRunner::run(bool rememberCredentials)
{
    // Each use of the runner's members after an await checks self first. The store and the locals
    // remain usable even if the runner was destroyed meanwhile.
    QPointer<SshConfigImportRunner> self(this);
    m_running = true;
    m_cancelled = false;
    ConnectionStore &store = m_store;
    // The selection is remembered because each successful createConnection makes the new
    // connection current.
    const std::optional<QString> currentBefore = store.state().currentConnectionId;
    // Steps are copied so that a prepare during the run cannot change the list being walked.
    const QList<SshImportStep> steps = m_plan.steps;
    const int total = int(steps.size());
    // A jumpStep always names an earlier index, so its entry is filled, or left empty on failure,
    // before any host reads it.
    QList<std::optional<QString>> createdIds(total);
    SshImportReport report;

    for (int index = 0; index < total; ++index) {
        const SshImportStep &step = steps.at(index);
        SshImportOutcome outcome;
        outcome.name = step.host.name;
        outcome.address = sshImportAddress(step.host.username, step.host.host, step.host.port);
        const MessageParams named {{QStringLiteral("name"), step.host.name}};

        // After a stop, or once the runner is gone, every remaining step is still reported as
        // Cancelled, so the report keeps one outcome per step.
        if (!self || m_cancelled) {
            outcome.status = SshImportStatus::Cancelled;
            outcome.notes.append(reason("sshImportCancelled", named));
            report.cancelled = true;
            report.outcomes.append(outcome);
            continue;
        }
        // index counts the steps done: the first of three emits (0, 3, name).
        Q_EMIT progressed(index, total, step.host.name);
        if (step.duplicate) {
            outcome.status = SshImportStatus::Duplicate;
            outcome.notes.append(reason("sshImportDuplicate", named));
            report.outcomes.append(outcome);
            Q_EMIT stepFinished(outcome);
            continue;
        }

        Prepared prepared = formFor(step, rememberCredentials);
        // A host whose jump step created nothing fails here without contacting the store.
        if (step.jumpStep) {
            const std::optional<QString> jumpId = createdIds.at(*step.jumpStep);
            if (!jumpId) {
                outcome.status = SshImportStatus::Failed;
                outcome.notes.append(
                    reason("sshImportJumpFailed",
                           {named.first(), {QStringLiteral("info"), steps.at(*step.jumpStep).host.name}}));
                report.outcomes.append(outcome);
                Q_EMIT stepFinished(outcome);
                continue;
            }
            prepared.form.jumpEnabled = true;
            prepared.form.jumpConnectionId = jumpId;
        } else if (step.jumpConnectionId) {
            prepared.form.jumpEnabled = true;
            prepared.form.jumpConnectionId = step.jumpConnectionId;
        }

        // The ids are taken just before create so that appearedConnection can recognise a record
        // this call added.
        QSet<QString> before;
        for (const ConnectionRecord &connection : store.connections())
            before.insert(connection.id);
        const bool created = co_await store.createConnection(prepared.form);
        if (created) {
            // This relies on createConnection making the new connection current when it returns
            // true.
            outcome.connectionId = store.state().currentConnectionId;
        } else if (const auto appeared = appearedConnection(store.connections(), before, prepared.form);
                   appeared) {
            outcome.connectionId = appeared;
            prepared.notes.append(reason("sshImportCredentialNotSaved", named));
        }
        prepared.form = {}; // the key and passphrase are not kept past their use
        if (outcome.connectionId) {
            // The status stays at its default, Created. Later steps that use this host as their
            // jump host read the id from createdIds.
            createdIds[index] = outcome.connectionId;
            outcome.notes = prepared.notes;
            if (!step.chosen)
                outcome.notes.append(reason(
                    "sshImportCreatedAsJump",
                    {named.first(), {QStringLiteral("info"), step.jumpHostFor.join(QStringLiteral(", "))}}));
        } else {
            outcome.status = SshImportStatus::Failed;
            // The store's own error is preferred, with the generic create failure text as the
            // fallback.
            const QString error = store.state().error.value_or(t(QStringLiteral("createConnectionFailed")));
            outcome.notes.append(
                reason("sshImportCreateFailed", {named.first(), {QStringLiteral("error"), error}}));
        }
        report.outcomes.append(outcome);
        if (self)
            Q_EMIT stepFinished(outcome);
    }

    // The import reports its own failures, and leaves the current connection as it found it.
    store.clearError();
    // The selection is restored through the store reference, which does not depend on the runner
    // still existing.
    store.selectConnection(currentBefore);
    if (self) {
        // Members are touched only while the runner is alive; otherwise the destructor has already
        // forgotten the secrets.
        forgetSecrets();
        m_running = false;
    }
    co_return report;
}

} // namespace brivane::client
