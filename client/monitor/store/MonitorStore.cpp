/*
 * Keeps the monitor state for the terminal's current connection. start(), refresh() and the poll
 * timer call collect(), which numbers each request and sends it through the source. answer() keeps
 * a reply only if it is for the connection still shown and is newer than both the last reset and
 * the last reply shown. follow() reacts to the connection store and clears everything when the
 * host changes. setErrorKey() stores errors as message keys so that retranslate() can redo them
 * when the language changes.
 */
#include "store/MonitorStore.h"

#include "api/ApiEnvelope.h"
#include "i18n/LanguageStore.h"
#include "store/ConnectionStore.h"
#include "store/MonitorSource.h"

#include <QJsonObject>

namespace brivane::client {

MonitorStore::MonitorStore(MonitorSource &source, ConnectionStore &connections, const LanguageStore &language,
                           Options options, QObject *parent)
    : QObject(parent), m_source(source), m_connections(connections), m_language(language),
      m_options(std::move(options))
{
    m_poll.setInterval(m_options.pollInterval);
    connect(&m_poll, &QTimer::timeout, this, &MonitorStore::onPoll);
    connect(&m_connections, &ConnectionStore::changed, this, &MonitorStore::follow);
    connect(&m_language, &LanguageStore::changed, this, &MonitorStore::retranslate);
    const std::optional<QString> current = m_connections.state().currentConnectionId;
    // Only the connection is taken here; nothing is collected until start().
    m_state.connection = current ? m_connections.connection(*current) : std::nullopt;
}

MonitorStore::MonitorStore(MonitorSource &source, ConnectionStore &connections, const LanguageStore &language,
                           QObject *parent)
    : MonitorStore(source, connections, language, Options {}, parent)
{
}

bool MonitorStore::connected() const
{
    return m_state.connection && m_state.connection->status == ConnectionStatus::CONNECTED;
}

void MonitorStore::start()
{
    if (m_started)
        return;
    m_started = true;
    // Started again while the last request is still out: its answer is as fresh as a new one.
    if (!m_state.loading)
        collect();
    updatePolling();
}

void MonitorStore::stop()
{
    m_started = false;
    updatePolling();
}

void MonitorStore::refresh()
{
    if (m_state.loading)
        return;
    collect();
}

void MonitorStore::follow()
{
    const std::optional<QString> current = m_connections.state().currentConnectionId;
    const std::optional<ConnectionRecord> record =
        current ? m_connections.connection(*current) : std::nullopt;
    const std::optional<QString> previousId =
        m_state.connection ? std::optional<QString>(m_state.connection->id) : std::nullopt;
    const std::optional<QString> recordId = record ? std::optional<QString>(record->id) : std::nullopt;
    const bool wasConnected = connected();
    // Whole records are compared, so a status change of the same connection gets past this point.
    if (record == m_state.connection)
        return;
    m_state.connection = record;

    if (recordId != previousId) {
        // Another host: nothing of the last one stays, and its answers still on the way are dropped.
        m_resetAt = m_sent;
        m_state.snapshot.reset();
        setErrorKey({});
        m_state.loading = false;
        m_poll.stop();
        if (m_started)
            collect();
    } else if (connected() != wasConnected && m_started) {
        collect();
    }
    updatePolling();
    Q_EMIT changed();
}

void MonitorStore::collect()
{
    if (!m_state.connection) {
        Q_EMIT changed();
        return;
    }
    if (!connected()) {
        // Raising m_resetAt to m_sent puts every request already sent at or below it, so none of
        // their answers is shown.
        m_resetAt = m_sent;
        m_state.snapshot.reset();
        m_state.loading = false;
        setErrorKey(QStringLiteral("serviceMonitorConnectFirst"));
        Q_EMIT changed();
        return;
    }
    const quint64 sequence = ++m_sent;
    const QString connectionId = m_state.connection->id;
    m_state.loading = true;
    setErrorKey({});
    Q_EMIT changed();
    QCoro::connect(m_source.snapshot(connectionId), this,
                   [this, sequence, connectionId](const ApiEnvelope &envelope) {
                       answer(sequence, connectionId, envelope);
                   });
}

void MonitorStore::setErrorKey(const QString &key)
{
    m_errorKey = key;
    m_state.error = key.isEmpty() ? QString() : m_language.t(key);
}

void MonitorStore::retranslate()
{
    // Service texts are stored with an empty key, so a language change leaves them as they are.
    if (m_errorKey.isEmpty())
        return;
    setErrorKey(m_errorKey);
    Q_EMIT changed();
}

void MonitorStore::onPoll()
{
    if (m_state.loading)
        return;
    collect();
}

void MonitorStore::answer(quint64 sequence, const QString &connectionId, const ApiEnvelope &envelope)
{
    // Only the answer to the newest request clears loading; with requests 3 and 4 out, the answer
    // to 3 leaves it set because 4 is still pending.
    if (sequence == m_sent)
        m_state.loading = false;
    const bool current = m_state.connection && m_state.connection->id == connectionId;
    // If 4 answers before 3, m_shown becomes 4 and the later answer to 3 fails sequence <= m_shown
    // and is dropped.
    if (!current || sequence <= m_resetAt || sequence <= m_shown) {
        Q_EMIT changed();
        return;
    }
    m_shown = sequence;
    if (envelope.ok()) {
        m_state.snapshot = MonitorSnapshot::fromService(envelope.data.toObject(), m_options.now());
        setErrorKey({});
    } else if (envelope.info.trimmed().isEmpty()) {
        setErrorKey(QStringLiteral("serviceMonitorCollectFailed"));
    } else {
        // Clearing the key first keeps retranslate() from replacing the service's text.
        setErrorKey({});
        m_state.error = envelope.info; // the service's own words
    }
    Q_EMIT changed();
}

void MonitorStore::updatePolling()
{
    const bool wanted = m_started && connected();
    // isActive() is checked because QTimer::start() on a running timer restarts its interval,
    // which would push the next poll back.
    if (wanted && !m_poll.isActive())
        m_poll.start();
    else if (!wanted)
        m_poll.stop();
}

} // namespace brivane::client
