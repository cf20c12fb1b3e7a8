/*
 * Builds the inventory header row: an online-count label followed by five icon buttons, each
 * forwarding its click to a toolbar signal. render reapplies texts and styles at construction and
 * whenever the look changes. A timer turns the refresh icon while loading. An event filter on the
 * top-level window shows the count label only when that window is wide enough. The filter is
 * installed in showEvent, which by then can reach the widget's top-level window.
 */
#include "inventory/InventoryToolbar.h"

#include "inventory/InventoryButton.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include <cmath>

namespace brivane::client {

InventoryToolbar::InventoryToolbar(const WorkbenchLook &look, QWidget *parent) : QWidget(parent), m_look(look)
{
    setObjectName(QStringLiteral("inventoryToolbar"));
    m_online = new QLabel(this);
    m_online->setObjectName(QStringLiteral("onlineCount"));
    // Makes a button with an object name and wires its clicked signal straight to the given
    // toolbar signal.
    const auto button = [&](InventoryGlyph glyph, const char *name, void (InventoryToolbar::*signal)()) {
        auto *made = new InventoryButton(look, glyph, this);
        made->setObjectName(QLatin1String(name));
        connect(made, &InventoryButton::clicked, this, signal);
        return made;
    };
    m_add = button(InventoryGlyph::Plus, "inventoryAdd", &InventoryToolbar::addRequested);
    m_import = button(InventoryGlyph::ImportFile, "inventoryImport", &InventoryToolbar::importRequested);
    m_sshConfig =
        button(InventoryGlyph::SshConfig, "inventorySshConfig", &InventoryToolbar::sshConfigImportRequested);
    m_export = button(InventoryGlyph::ExportFile, "inventoryExport", &InventoryToolbar::exportRequested);
    m_refresh = button(InventoryGlyph::Refresh, "inventoryRefresh", &InventoryToolbar::refreshRequested);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    row->addWidget(m_online);
    row->addSpacing(6);
    // The left-to-right order of the buttons in the header.
    for (InventoryButton *each : {m_add, m_import, m_sshConfig, m_export, m_refresh})
        row->addWidget(each);

    m_spin = new QTimer(this);
    // Every 40 ms the icon turns 20 degrees, a full turn every 18 ticks (720 ms).
    m_spin->setInterval(40);
    connect(m_spin, &QTimer::timeout, this, [this] {
        // fmod keeps the angle within 0 to 360.
        m_angle = std::fmod(m_angle + 20, 360);
        m_refresh->setRotation(m_angle);
    });
    connect(&look, &WorkbenchLook::changed, this, &InventoryToolbar::render);
    render();
    // Hidden until showEvent can measure the window.
    m_online->hide();
}

void InventoryToolbar::setOnlineCount(int count)
{
    // Skips re-translating and restyling when the count has not changed.
    if (m_count == count)
        return;
    m_count = count;
    render();
}

void InventoryToolbar::setLoading(bool loading)
{
    // A repeated call with the same state does nothing, so a running timer is not restarted.
    if (loading == m_spin->isActive())
        return;
    if (loading) {
        m_spin->start();
    } else {
        m_spin->stop();
        // Stopping sets the icon back upright.
        m_angle = 0;
        m_refresh->setRotation(0);
    }
}

bool InventoryToolbar::spinning() const
{
    return m_spin->isActive();
}

void InventoryToolbar::render()
{
    const ThemeColors &colors = m_look.colors();
    // Text and colour follow the current language and theme.
    m_online->setText(m_look.t(QStringLiteral("onlineStatus"), {{QStringLiteral("count"), m_count}}));
    restyle(m_online,
            QStringLiteral("font-size: %1px; font-weight: 600; color: %2;")
                .arg(m_look.fontSize(-3))
                .arg(colors.green.color.name()));
    m_add->setTitle(m_look.t(QStringLiteral("addSshConnection")));
    m_import->setTitle(m_look.t(QStringLiteral("importConnections")));
    m_sshConfig->setTitle(m_look.t(QStringLiteral("importFromSshConfig")));
    m_export->setTitle(m_look.t(QStringLiteral("exportConnections")));
    m_refresh->setTitle(m_look.t(QStringLiteral("refreshConnections")));
}

void InventoryToolbar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // If the toolbar now sits in a different window, the filter moves there. QPointer drops a
    // window that has been destroyed.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    followWindowWidth();
}

bool InventoryToolbar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        followWindowWidth();
    // Resize events are only observed, never consumed.
    return QWidget::eventFilter(watched, event);
}

void InventoryToolbar::followWindowWidth()
{
    // At the threshold, a width of 1179 px hides the count and 1180 shows it.
    m_online->setVisible(window()->width() >= ONLINE_COUNT_MIN_WINDOW_WIDTH);
}

} // namespace brivane::client
