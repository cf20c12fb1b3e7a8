#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace brivane::client {

class ApiClient;
class AppSettingsStore;
class ConnectionStore;
class LanguageStore;
class TerminalInstance;
class ThemeStore;

struct TerminalRegistryContext
{
    ApiClient &api;
    ConnectionStore &connections;
    const LanguageStore &language;
    const ThemeStore &themes;
    const AppSettingsStore &settings;
    std::function<QString()> serviceBaseUrl;
};

// Every terminal of the signed-in user, one per connection, for the life of the window: views come and
// go (the workbench's layouts, the compact layout), the terminals and their sessions stay. Opening is
// idempotent while an open runs; a sign-out closes every session and empties the registry.
//
// Font changes reach every terminal at once (and the service learns the new size); so do theme changes.
class TerminalRegistry : public QObject
{
    Q_OBJECT
public:
    static constexpr int SCROLLBACK_LINES = 100000;

    explicit TerminalRegistry(TerminalRegistryContext context, QObject *parent = nullptr);
    ~TerminalRegistry() override;

    TerminalInstance *instance(const QString &connectionId) const;
    QList<QString> connectionIds() const { return m_instances.keys(); }
    bool isOpening(const QString &connectionId) const { return m_opening.contains(connectionId); }
    bool isReconnecting(const QString &connectionId) const { return m_reconnecting.contains(connectionId); }

    // Opens a terminal for the connection, sized to fill `pixelSize`. Gives way to an open that is still
    // running; replaces a terminal that is not connecting. Returns the connection's terminal.
    TerminalInstance *open(const QString &connectionId, QSize pixelSize);
    // Ends the terminal: its session is closed on the service, its scroll-back is gone.
    void destroy(const QString &connectionId);
    void destroyAll();
    // The session of the connection's terminal while it is live.
    std::optional<QString> liveSession(const QString &connectionId) const;

    // Connects the connection again and replaces its terminal with a fresh one. Does nothing while the
    // terminal is connecting.
    QCoro::Task<> reconnect(QString connectionId, QSize pixelSize);

    // The font the terminals use: the terminal font size of the settings, one smaller in the compact
    // layout but never under 10.
    int fontPixelSize() const;
    void setCompact(bool compact);

Q_SIGNALS:
    // A terminal came or went.
    void instancesChanged();
    // A terminal's session, connecting or disconnected state changed.
    void instanceChanged(const QString &connectionId);

private:
    void applyLook(TerminalInstance &instance);
    void applyFontToAll();
    void applyColorsToAll();
    void clearOnSignOut();

    TerminalRegistryContext m_context;
    QHash<QString, TerminalInstance *> m_instances;
    QSet<QString> m_opening;
    QSet<QString> m_reconnecting;
    bool m_compact = false;
    std::function<void()> m_removeSignOut;
};

} // namespace brivane::client
