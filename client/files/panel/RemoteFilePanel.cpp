/*
 * Assembles the sidebar: a PanelHeader above a QStackedWidget that holds four pages in tab order
 * (host inventory, files, SFTP, extensions). The panel owns its WorkbenchLook. render() runs on
 * construction, look changes, connection-store changes, tab switches and page swaps; it sets the
 * header's texts and tools for the active tab and raises that tab's page. setFilesView() and
 * setSftpView() swap a quiet placeholder for a real view at the same stack position.
 */
#include "panel/RemoteFilePanel.h"

#include "inventory/HostInventoryView.h"
#include "inventory/InventoryToolbar.h"
#include "panel/PanelHeader.h"
#include "panel/QuietPage.h"
#include "store/ConnectionStore.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QPainter>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace brivane::client {

namespace {

// Turns a Latin-1 message name into the QString key that the look's t() translates.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

RemoteFilePanel::RemoteFilePanel(const ConnectionViewContext &context, QWidget *parent)
    : QWidget(parent), m_context(context),
      m_look(std::make_unique<WorkbenchLook>(context.language, context.themes, context.settings))
{
    setObjectName(QStringLiteral("remoteFilePanel"));
    m_header = new PanelHeader(*m_look, this);
    m_pages = new QStackedWidget(this);
    m_inventory = new HostInventoryView(context, m_pages);
    const WorkbenchLook *look = m_look.get();
    // Makes the text source for the files and SFTP placeholders; only the SFTP one gets a badge.
    // The look is captured by pointer and read on each call, so the texts are translated again on
    // every render.
    const auto noConnection = [look](bool badge) {
        return [look, badge] {
            return QuietPage::Texts {badge ? QStringLiteral("SFTP") : QString(),
                                     look->t(key("selectSSHConnection")), look->t(key("addAndConnectHint"))};
        };
    };
    m_files = new QuietPage(*m_look, noConnection(false), m_pages);
    m_files->setObjectName(QStringLiteral("filesPage"));
    m_sftp = new QuietPage(*m_look, noConnection(true), m_pages);
    m_sftp->setObjectName(QStringLiteral("sftpPage"));
    m_extensions = new QuietPage(
        *m_look,
        [look] {
            return QuietPage::Texts {{}, look->t(key("extensionsTab")), look->t(key("comingSoon"))};
        },
        m_pages);
    m_extensions->setObjectName(QStringLiteral("extensionsPage"));
    for (QWidget *page : {static_cast<QWidget *>(m_inventory), m_files, m_sftp, m_extensions})
        m_pages->addWidget(page);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_pages, 1);

    connect(&context.store, &ConnectionStore::changed, this, &RemoteFilePanel::render);
    connect(m_look.get(), &WorkbenchLook::changed, this, &RemoteFilePanel::render);
    render();
}

RemoteFilePanel::~RemoteFilePanel() = default;

void RemoteFilePanel::setActiveTab(PanelTab tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    render();
}

void RemoteFilePanel::setCompact(bool compact)
{
    m_inventory->setCompact(compact);
}

void RemoteFilePanel::setFilesView(QWidget *view)
{
    replacePage(PanelTab::Files, view);
}

void RemoteFilePanel::setSftpView(QWidget *view)
{
    replacePage(PanelTab::Sftp, view);
}

void RemoteFilePanel::replacePage(PanelTab tab, QWidget *view)
{
    // A reference to the member pointer itself, so the assignment below also updates m_files or
    // m_sftp.
    QWidget *&held = tab == PanelTab::Files ? m_files : m_sftp;
    const int at = m_pages->indexOf(held);
    // Inserting at the old page's index before removing it keeps the four pages in their tab
    // order.
    m_pages->insertWidget(at, view);
    m_pages->removeWidget(held);
    // The replaced page is deleted on a later event-loop pass, so a pointer to it obtained earlier
    // from page() must not be kept.
    held->deleteLater();
    held = view;
    render();
}

QWidget *RemoteFilePanel::page(PanelTab tab) const
{
    switch (tab) {
    case PanelTab::Servers:
        return m_inventory;
    case PanelTab::Files:
        return m_files;
    case PanelTab::Sftp:
        return m_sftp;
    case PanelTab::Extensions:
        // Extensions, and any value outside the enum, fall through to the extensions page.
        break;
    }
    return m_extensions;
}

QWidget *RemoteFilePanel::shownPage() const
{
    return m_pages->currentWidget();
}

void RemoteFilePanel::render()
{
    switch (m_tab) {
    case PanelTab::Servers:
        m_header->setTexts(m_look->t(key("hostInventoryKicker")), m_look->t(key("hostInventory")));
        break;
    case PanelTab::Files: {
        QString title = m_look->t(key("fileTreeTab"));
        const ConnectionStore::State &state = m_context.store.state();
        // The connection's display name is appended after " — " only when a current connection id
        // is set and the store still finds that connection.
        if (state.currentConnectionId)
            if (const auto current = m_context.store.connection(*state.currentConnectionId))
                title += QStringLiteral(" — ") + connectionDisplayName(*current);
        m_header->setTexts(QStringLiteral("SFTP"), title);
        break;
    }
    case PanelTab::Sftp:
        m_header->setTexts(QStringLiteral("TRANSFER"), m_look->t(key("sftpTab")));
        break;
    case PanelTab::Extensions:
        m_header->setTexts(QStringLiteral("EXT"), m_look->t(key("extensionsTab")));
        break;
    }
    // Only the servers tab shows tools (the inventory toolbar); the other tabs hide it through
    // setTools(nullptr).
    m_header->setTools(m_tab == PanelTab::Servers ? m_inventory->toolbar() : nullptr);
    m_pages->setCurrentWidget(page(m_tab));
}

void RemoteFilePanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window;
    // only shows triggered by the application reload the connections.
    if (!event->spontaneous())
        m_context.store.fetchConnections({.resetActiveSessions = true});
}

void RemoteFilePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_look->colors().bgSecondary.color);
}

} // namespace brivane::client
