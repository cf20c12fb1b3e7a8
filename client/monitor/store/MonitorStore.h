#pragma once

#include "model/ConnectionRecord.h"
#include "snapshot/MonitorSnapshot.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace brivane::client {

class ConnectionStore;
class LanguageStore;
class MonitorSource;
struct ApiEnvelope;

// The figures of the current connection's host while the monitor is open: collected when it opens, when
// the current connection changes or becomes connected or not, on refresh, and on every poll while the
// connection is connected.
//
// One poll at a time: a poll that falls due while a request is still out is skipped. An answer is kept
// only if it is for the connection shown now and newer than the one on screen; a late answer for another
// host, or one overtaken by a newer request's answer, is dropped.
class MonitorStore : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds POLL_INTERVAL {10000};

    struct Options
    {
        std::chrono::milliseconds pollInterval = POLL_INTERVAL;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    };

    struct State
    {
        // The terminal's current connection, as the connection store has it now.
        std::optional<ConnectionRecord> connection;
        std::optional<MonitorSnapshot> snapshot;
        bool loading = false;
        QString error; // empty: none
    };

    MonitorStore(MonitorSource &source, ConnectionStore &connections, const LanguageStore &language,
                 Options options, QObject *parent = nullptr);
    MonitorStore(MonitorSource &source, ConnectionStore &connections, const LanguageStore &language,
                 QObject *parent = nullptr);

    const State &state() const { return m_state; }
    bool connected() const;
    // Whether polls are scheduled: started, with a connected host.
    bool polling() const { return m_poll.isActive(); }

    // The panel is on screen: collect now and keep polling until stop().
    void start();
    void stop();
    // Collects now, unless a request is already out.
    void refresh();

Q_SIGNALS:
    void changed();

private:
    void follow();
    void collect();
    void onPoll();
    void answer(quint64 sequence, const QString &connectionId, const ApiEnvelope &envelope);
    void updatePolling();
    void setErrorKey(const QString &key);
    void retranslate();

    MonitorSource &m_source;
    ConnectionStore &m_connections;
    const LanguageStore &m_language;
    Options m_options;
    State m_state;
    QString m_errorKey; // the message key of the error shown, so that it follows the language
    QTimer m_poll;
    bool m_started = false;
    // Requests are numbered; the newest one sent, the newest one whose answer is on screen, and the
    // newest one sent before the view was last reset (answers to those are never shown).
    quint64 m_sent = 0;
    quint64 m_shown = 0;
    quint64 m_resetAt = 0;
};

} // namespace brivane::client
