/*
 * Keeps one TerminalInstance per connection id in m_instances: open creates one, destroy tears one
 * down, and the coroutine reconnect replaces one after the connection comes back. Two sets stop
 * these from overlapping. m_opening holds ids whose channel has not yet reported opened, and
 * m_reconnecting holds ids with a reconnect under way; open, reconnect and the views read both.
 * Sign-out runs as two registered steps: every close goes out as a keep-alive request first, then
 * the registry is emptied. Settings and theme change signals push font and colours into every
 * instance, whether or not it is on screen.
 */
#include "registry/TerminalRegistry.h"

#include "api/ApiClient.h"
#include "api/SignOutReset.h"
#include "channel/TerminalNotices.h"
#include "i18n/LanguageStore.h"
#include "model/TerminalScreen.h"
#include "registry/TerminalInstance.h"
#include "store/ConnectionStore.h"
#include "theme/AppSettingsStore.h"
#include "theme/ThemeStore.h"
#include "view/TerminalPalette.h"
#include "view/TerminalWidget.h"

#include <QPointer>

namespace brivane::client {

namespace {

using terminalNotices::Colour;

// Floor for the compact font in fontPixelSize: a setting of 10 stays 10 rather than dropping to 9.
constexpr int MIN_FONT_SIZE = 10;

} // namespace

TerminalRegistry::TerminalRegistry(TerminalRegistryContext context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
    // Sending requests and clearing are separate callbacks, so every close goes out before any
    // instance is destroyed.
    SignOutReset::Registrant registrant;
    registrant.sendRequests = [this] {
        for (TerminalInstance *instance : std::as_const(m_instances))
            instance->channel().sendCloseAsKeepalive();
    };
    registrant.clear = [this] { clearOnSignOut(); };
    // The value add returns is kept and called in the destructor to take both callbacks off again.
    m_removeSignOut = m_context.api.signOutReset().add(std::move(registrant));

    // A font change may change cell counts and the session size; a theme change only swaps the
    // palette.
    connect(&m_context.settings, &AppSettingsStore::changed, this, &TerminalRegistry::applyFontToAll);
    connect(&m_context.themes, &ThemeStore::changed, this, &TerminalRegistry::applyColorsToAll);
}

TerminalRegistry::~TerminalRegistry()
{
    // The sign-out callbacks capture this, so they are removed before the object goes.
    if (m_removeSignOut)
        m_removeSignOut();
    // The window is closing: the closes go out as keep-alive requests, which the host lets finish.
    for (TerminalInstance *instance : std::as_const(m_instances))
        instance->channel().sendCloseAsKeepalive();
    // The hash is copied and cleared before deleting, so m_instances holds no freed pointer while
    // qDeleteAll runs; nothing here emits instancesChanged.
    const auto instances = m_instances;
    m_instances.clear();
    qDeleteAll(instances);
}

TerminalInstance *TerminalRegistry::instance(const QString &connectionId) const
{
    // Returns nullptr for an id with no terminal.
    return m_instances.value(connectionId);
}

TerminalInstance *TerminalRegistry::open(const QString &connectionId, QSize pixelSize)
{
    // While an open for this id waits for its channel, a second open returns what is registered,
    // usually that same instance.
    if (m_opening.contains(connectionId))
        return instance(connectionId);
    // A connecting instance is kept; a live or dropped one is destroyed and replaced, so the
    // caller gets a fresh session unless one is already on its way.
    if (TerminalInstance *existing = instance(connectionId)) {
        if (existing->connecting())
            return existing;
        destroy(connectionId);
    }
    m_opening.insert(connectionId);

    // The channel gets a way to reload the connection list and the translated login-expired text,
    // through pointers to the registry's stores.
    TerminalChannelContext channelContext {
        m_context.api,
        m_context.serviceBaseUrl,
        [store = &m_context.connections] { store->fetchConnections(); },
        [language = &m_context.language] { return language->t(QStringLiteral("loginExpired")); },
    };
    auto *created = new TerminalInstance(std::move(channelContext), connectionId, SCROLLBACK_LINES, this);
    applyLook(*created);
    // The invalid QSize that areaSize gives for an unready view skips this block, and the screen
    // keeps the size the instance started with.
    if (pixelSize.isValid() && !pixelSize.isEmpty()) {
        // Sized before it is shown, so the session opens at the size the terminal will have.
        created->widget().resize(pixelSize);
        const QSize cells = created->widget().fittingSize();
        // Example: a widget that fits 120 columns by 30 rows resizes the screen to 30 rows and 120
        // columns (rows first); a fit under 2 columns is ignored.
        if (cells.width() >= 2)
            created->screen().resize(cells.height(), cells.width());
    }
    m_instances.insert(connectionId, created);
    connect(created, &TerminalInstance::changed, this, [this, connectionId] { Q_EMIT instanceChanged(connectionId); });
    // The replacement opens at the current size of the widget that asked for the reconnect.
    connect(created, &TerminalInstance::reconnectRequested, this, [this, connectionId, created] {
        reconnect(connectionId, created->widget().size());
    });
    // Only the channel's opened signal, or destroy, clears m_opening, so isOpening stays true
    // through the whole handshake.
    connect(&created->channel(), &TerminalChannel::opened, this, [this, connectionId] {
        m_opening.remove(connectionId);
        Q_EMIT instanceChanged(connectionId);
    });
    // Views hear of the new instance before its channel opens, so they can attach and show it
    // while it connects.
    Q_EMIT instancesChanged();
    // The size is announced before open, so the session starts with the screen's columns and rows.
    created->channel().announceSize(created->screen().columns(), created->screen().rows());
    created->channel().open();
    return created;
}

void TerminalRegistry::destroy(const QString &connectionId)
{
    // take removes the entry first, so nothing can look this instance up by id while it is torn
    // down.
    TerminalInstance *gone = m_instances.take(connectionId);
    if (!gone)
        return;
    m_opening.remove(connectionId);
    gone->destroyChannel();
    gone->widget().hide();
    // deleteLater lets any signal or slot still running on the instance finish before it is freed.
    gone->deleteLater();
    Q_EMIT instancesChanged();
}

void TerminalRegistry::destroyAll()
{
    // Keys are copied first because destroy removes entries from m_instances during the loop.
    const auto ids = m_instances.keys();
    for (const QString &id : ids)
        destroy(id);
}

void TerminalRegistry::clearOnSignOut()
{
    // The closes went out as keep-alive requests in the first step of the sign-out.
    destroyAll();
    // No id is left marked as reconnecting after sign-out.
    m_reconnecting.clear();
}

std::optional<QString> TerminalRegistry::liveSession(const QString &connectionId) const
{
    const TerminalInstance *found = instance(connectionId);
    // Empty for an unknown or disconnected terminal; otherwise sessionId as it stands, which may
    // itself be empty.
    if (!found || found->disconnected())
        return std::nullopt;
    return found->sessionId();
}

QCoro::Task<> TerminalRegistry::reconnect(QString connectionId, QSize pixelSize)
{
    // A QPointer, because the instance can be destroyed while the coroutine is suspended; after
    // each co_await, current reads as null if it went.
    QPointer<TerminalInstance> current = instance(connectionId);
    // Gives way to a terminal still connecting or a reconnect already running for this id, so
    // repeated clicks start only one flow.
    if ((current && current->connecting()) || m_reconnecting.contains(connectionId))
        co_return;
    // After each co_await the registry itself may be gone; self is checked before any member is
    // touched.
    QPointer<TerminalRegistry> self(this);
    m_reconnecting.insert(connectionId);
    if (current) {
        current->setReconnecting(true);
        current->writeNotice(terminalNotices::line(Colour::Yellow, m_context.language.t(QStringLiteral("reconnectingSsh"))));
    }
    // Emitted even with no instance, so views can show the reconnecting state through
    // isReconnecting.
    Q_EMIT instanceChanged(connectionId);
    // The held status may still say connected after the link under the terminal dropped; the service's
    // list tells, so that connecting really connects again.
    co_await m_context.connections.fetchConnections();
    if (!self)
        co_return;
    const bool connected = co_await m_context.connections.connect(connectionId);
    if (!self)
        co_return;
    // The mark is removed before the failure branch, so a failed reconnect can be retried at once.
    m_reconnecting.remove(connectionId);
    if (!connected) {
        if (current) {
            current->setReconnectFailed();
            current->writeNotice(terminalNotices::line(Colour::Red, m_context.language.t(QStringLiteral("reconnectFailed"))));
        }
        Q_EMIT instanceChanged(connectionId);
        co_return;
    }
    if (current) {
        current->writeNotice(terminalNotices::line(Colour::Green, m_context.language.t(QStringLiteral("reopeningTerminal"))));
        // A visible widget's own size replaces the size passed in, so the new terminal matches
        // what is on screen.
        if (current->widget().isVisible())
            pixelSize = current->widget().size();
    }
    // Whoever replaced the terminal meanwhile (the view following the connection) gave way to this flow,
    // so the terminal opened here is the one that stays.
    if (TerminalInstance *now = instance(connectionId); now && now != current && now->connecting())
        co_return;
    // Destroying first makes open build a fresh instance even when the old one reports connecting.
    destroy(connectionId);
    open(connectionId, pixelSize);
}

int TerminalRegistry::fontPixelSize() const
{
    const int size = m_context.settings.state().terminalFontSize;
    // Example: a setting of 14 gives 13 in compact mode, a setting of 10 gives max(10, 9) = 10,
    // and outside compact mode the setting is used unchanged.
    return m_compact ? std::max(MIN_FONT_SIZE, size - 1) : size;
}

void TerminalRegistry::setCompact(bool compact)
{
    // Unchanged compact mode costs no refit of every terminal.
    if (m_compact == compact)
        return;
    m_compact = compact;
    applyFontToAll();
}

void TerminalRegistry::applyLook(TerminalInstance &instance)
{
    TerminalWidget &widget = instance.widget();
    // The widget looks up its own texts through the language store, by key and parameters.
    widget.setTranslate([language = &m_context.language](const QString &key, const MessageParams &params) {
        return language->t(key, params);
    });
    widget.setTerminalFont(m_context.settings.state().terminalFontFamily, fontPixelSize());
    widget.setColors(TerminalPalette::fromTheme(m_context.themes.colors()));
}

void TerminalRegistry::applyFontToAll()
{
    for (TerminalInstance *instance : std::as_const(m_instances)) {
        TerminalWidget &widget = instance->widget();
        // The font is compared before and after, so a settings change that leaves this terminal's
        // font alone costs no refit.
        const QFont font = widget.terminalFont();
        widget.setTerminalFont(m_context.settings.state().terminalFontFamily, fontPixelSize());
        if (widget.terminalFont() == font)
            continue;
        // Measured in cells, columns by rows, not in pixels.
        const QSize before = QSize(instance->screen().columns(), instance->screen().rows());
        widget.fit();
        // A terminal not on screen fits when it is shown, and the service hears of it then.
        if (instance->live() && QSize(instance->screen().columns(), instance->screen().rows()) != before)
            instance->channel().resizeDirectly(instance->screen().columns(), instance->screen().rows());
    }
}

void TerminalRegistry::applyColorsToAll()
{
    // One palette is built and given to every instance.
    const TerminalPalette palette = TerminalPalette::fromTheme(m_context.themes.colors());
    for (TerminalInstance *instance : std::as_const(m_instances))
        instance->widget().setColors(palette);
}

} // namespace brivane::client
