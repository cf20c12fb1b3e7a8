/*
 * Builds the connections panel: a search field and a group combo, then error and notice lines,
 * then a stacked body that shows the host list, an empty-state page or a message. Each store or
 * look change runs render, which updates texts, styles, the toolbar's online count and loading
 * state, and then calls renderGroupOptions and refilter. refilter feeds the filtered connections
 * into the model and picks the page to show. Row clicks, row actions, menu items and group saves
 * all look up the record first, so an id the store no longer has is ignored. Editing, SSH config
 * import and file dialogs go through the Actions and InventoryDialogs callbacks, which are checked
 * before they are called.
 */
#include "inventory/HostInventoryView.h"

#include "i18n/LanguageStore.h"
#include "inventory/GroupEditor.h"
#include "inventory/HostListModel.h"
#include "inventory/HostListView.h"
#include "inventory/InventoryFilter.h"
#include "inventory/InventoryToolbar.h"
#include "inventory/NoticeLine.h"
#include "store/ConnectionStore.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSaveFile>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

namespace brivane::client {

namespace {

// Live means connected or connecting. Choosing a live host does not connect it again, and the
// toggle action disconnects a host even while it is still connecting.
bool isLive(ConnectionStatus status)
{
    return status == ConnectionStatus::CONNECTED || status == ConnectionStatus::CONNECTING;
}

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

// m_dialogs and m_model both take *m_look, so m_look must be declared before them in the class;
// members are initialised in declaration order.
HostInventoryView::HostInventoryView(const ConnectionViewContext &context, QWidget *parent)
    : QWidget(parent), m_context(context),
      m_look(std::make_unique<WorkbenchLook>(context.language, context.themes, context.settings)),
      m_dialogs(InventoryDialogs::system(*m_look)), m_model(std::make_unique<HostListModel>(*m_look)),
      m_groupFilter(inventory::ALL_GROUPS)
{
    setObjectName(QStringLiteral("hostInventory"));
    m_toolbar = new InventoryToolbar(*m_look, this);
    m_toolbar->hide();

    m_filterRow = new QWidget(this);
    m_search = new QLineEdit(m_filterRow);
    m_search->setObjectName(QStringLiteral("hostSearch"));
    m_search->setClearButtonEnabled(true);
    m_groups = new QComboBox(m_filterRow);
    m_groups->setObjectName(QStringLiteral("groupFilter"));
    // Sizing to about six characters stops a long group name from widening the filter row.
    m_groups->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_groups->setMinimumContentsLength(6);
    auto *filterRow = new QHBoxLayout(m_filterRow);
    filterRow->setContentsMargins(0, 0, 0, 0);
    filterRow->setSpacing(6);
    // Spare width is split 3 to 2 between the search field and the combo.
    filterRow->addWidget(m_search, 3);
    filterRow->addWidget(m_groups, 2);

    m_error = new NoticeLine(*m_look, NoticeLine::Tone::Error, this);
    m_error->setObjectName(QStringLiteral("inventoryError"));
    m_notice = new NoticeLine(*m_look, NoticeLine::Tone::Info, this);
    m_notice->setObjectName(QStringLiteral("inventoryNotice"));

    m_pages = new QStackedWidget(this);
    m_list = new HostListView(*m_look, *m_model, m_pages);
    m_emptyPage = new QWidget(m_pages);
    m_emptyPage->setObjectName(QStringLiteral("inventoryEmpty"));
    m_emptyTitle = new QLabel(m_emptyPage);
    m_emptyTitle->setAlignment(Qt::AlignHCenter);
    m_emptyTitle->setWordWrap(true);
    m_emptyHint = new QLabel(m_emptyPage);
    m_emptyHint->setAlignment(Qt::AlignHCenter);
    m_emptyHint->setWordWrap(true);
    auto *empty = new QVBoxLayout(m_emptyPage);
    empty->setContentsMargins(16, 36, 16, 16);
    empty->setSpacing(6);
    empty->addWidget(m_emptyTitle);
    empty->addWidget(m_emptyHint);
    empty->addStretch(1);
    m_message = new QLabel(m_pages);
    m_message->setObjectName(QStringLiteral("inventoryMessage"));
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(16, 36, 16, 16);
    // refilter switches pages by widget, not by index, so the order of pages here does not matter
    // to it.
    m_pages->addWidget(m_list);
    m_pages->addWidget(m_emptyPage);
    m_pages->addWidget(m_message);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(8);
    auto *top = new QVBoxLayout;
    top->setContentsMargins(12, 0, 12, 0);
    top->setSpacing(8);
    top->addWidget(m_filterRow);
    top->addWidget(m_error);
    top->addWidget(m_notice);
    column->addLayout(top);
    column->addWidget(m_pages, 1);

    connect(m_toolbar, &InventoryToolbar::addRequested, this, [this] {
        // Actions start empty until setActions is called, so each callback is checked before it is
        // run.
        if (m_actions.openEditor)
            m_actions.openEditor(std::nullopt);
    });
    connect(m_toolbar, &InventoryToolbar::importRequested, this, &HostInventoryView::importConnections);
    connect(m_toolbar, &InventoryToolbar::sshConfigImportRequested, this, [this] {
        if (m_actions.openSshConfigImport)
            m_actions.openSshConfigImport();
    });
    connect(m_toolbar, &InventoryToolbar::exportRequested, this, &HostInventoryView::exportConnections);
    connect(m_toolbar, &InventoryToolbar::refreshRequested, this, &HostInventoryView::refresh);
    connect(m_search, &QLineEdit::textChanged, this, &HostInventoryView::refilter);
    // activated is emitted only when the user picks an item. The setCurrentIndex call in
    // renderGroupOptions therefore does not come back into setGroupFilter.
    connect(m_groups, &QComboBox::activated, this,
            [this](int index) { setGroupFilter(m_groups->itemData(index).toString()); });
    // Dismissing a line clears its message in the store rather than just hiding the line, because
    // render shows or hides the lines from the store's state.
    connect(m_error, &NoticeLine::dismissed, &context.store, &ConnectionStore::clearError);
    connect(m_notice, &NoticeLine::dismissed, &context.store, &ConnectionStore::clearNotice);
    connect(m_list, &HostListView::chosen, this, &HostInventoryView::choose);
    connect(m_list, &HostListView::actionTriggered, this, &HostInventoryView::run);
    connect(m_list, &HostListView::contextMenuRequested, this, &HostInventoryView::showContextMenu);
    connect(m_list, &HostListView::groupSaved, this, &HostInventoryView::saveGroup);
    connect(&context.store, &ConnectionStore::changed, this, &HostInventoryView::render);
    connect(m_look.get(), &WorkbenchLook::changed, this, &HostInventoryView::render);
    render();
}

HostInventoryView::~HostInventoryView() = default;

void HostInventoryView::setCompact(bool compact)
{
    m_list->setCompact(compact);
}

QString HostInventoryView::searchText() const
{
    return m_search->text();
}

void HostInventoryView::setGroupFilter(const QString &filter)
{
    // Two spellings of the same group give the same normalised value, so they count as no change
    // and skip the rebuild.
    const QString normalized = inventory::normalizedFilter(filter);
    if (normalized == m_groupFilter)
        return;
    m_groupFilter = normalized;
    // renderGroupOptions may drop a filter whose group is gone, so it runs before refilter.
    renderGroupOptions();
    refilter();
}

QWidget *HostInventoryView::shownPage() const
{
    return m_pages->currentWidget();
}

void HostInventoryView::render()
{
    const ThemeColors &colors = m_look->colors();
    const ConnectionStore::State &state = m_context.store.state();
    const bool any = !state.connections.isEmpty();

    m_search->setPlaceholderText(m_look->t(key("connectionsSearchPlaceholder")));
    m_search->setAccessibleName(m_look->t(key("connectionsSearchPlaceholder")));
    m_groups->setAccessibleName(m_look->t(key("groupLabel")));
    // With no connections the filter row and the error line are hidden. The notice still shows
    // whenever the store has one.
    m_filterRow->setVisible(any);
    m_error->setVisible(any && state.error.has_value());
    if (state.error)
        m_error->setText(*state.error);
    m_notice->setVisible(state.notice.has_value());
    if (state.notice)
        m_notice->setText(*state.notice);

    m_emptyTitle->setText(m_look->t(key("noSshConnections")));
    m_emptyHint->setText(m_look->t(key("addServerPrompt")));
    // QString::arg returns a new string, so this template is filled separately for the hint and
    // for the message.
    const QString quiet = QStringLiteral("font-size: %1px; color: %2;");
    restyle(m_emptyTitle,
            QStringLiteral("font-size: %1px; font-weight: 600; color: %2;")
                .arg(m_look->fontSize(0))
                .arg(colors.textSecondary.color.name()));
    restyle(m_emptyHint, quiet.arg(m_look->fontSize(-2)).arg(colors.textDim.color.name()));
    restyle(m_message, quiet.arg(m_look->fontSize(-1)).arg(colors.textDim.color.name()));

    // Only CONNECTED counts as online, not CONNECTING. The comparison adds 1 or 0 for each
    // connection.
    int online = 0;
    for (const ConnectionRecord &connection : state.connections)
        online += connection.status == ConnectionStatus::CONNECTED;
    m_toolbar->setOnlineCount(online);
    m_toolbar->setLoading(state.loading);

    // Group options are settled before refilter, so the list is filtered by a group that still
    // exists.
    renderGroupOptions();
    refilter();
}

void HostInventoryView::renderGroupOptions()
{
    const QList<inventory::GroupOption> options =
        inventory::groupOptions(m_context.store.connections(), m_look->t(key("allGroups")),
                                m_look->t(key("defaultGroup")), QLocale(m_look->language()));
    // The combo is rebuilt only when a value or a label differs, position by position. Renders
    // where the groups did not change leave the items alone.
    bool same = m_groups->count() == options.size();
    for (int i = 0; same && i < options.size(); ++i)
        same =
            m_groups->itemData(i).toString() == options[i].value && m_groups->itemText(i) == options[i].label;
    if (!same) {
        m_groups->clear();
        for (const inventory::GroupOption &option : options)
            m_groups->addItem(option.label, option.value);
    }
    // A group that no connection is in any more leaves nothing to filter by.
    if (m_groups->findData(m_groupFilter) < 0)
        m_groupFilter = inventory::ALL_GROUPS;
    // If even ALL_GROUPS is missing from the options, findData returns -1 and the combo shows no
    // selection.
    m_groups->setCurrentIndex(m_groups->findData(m_groupFilter));
}

void HostInventoryView::refilter()
{
    const ConnectionStore::State &state = m_context.store.state();
    const QString defaultLabel = m_look->t(key("defaultGroup"));
    m_model->setConnections(
        inventory::filterConnections(state.connections, {m_search->text(), m_groupFilter}, defaultLabel));
    // The current id is set after the rows, so its highlight is looked up in the new list.
    m_model->setCurrentId(state.currentConnectionId);

    // Page choice: no connections shows the loading message while loading and the empty page
    // otherwise. Connections that all fail the filter show the no-match message. Any matching row
    // shows the list.
    if (state.connections.isEmpty()) {
        if (state.loading) {
            m_message->setText(m_look->t(key("loadingConnectionList")));
            m_pages->setCurrentWidget(m_message);
        } else {
            m_pages->setCurrentWidget(m_emptyPage);
        }
    } else if (m_model->rowCount() == 0) {
        m_message->setText(m_look->t(key("noMatchingConnections")));
        m_pages->setCurrentWidget(m_message);
    } else {
        m_pages->setCurrentWidget(m_list);
    }
}

std::optional<ConnectionRecord> HostInventoryView::record(const QString &connectionId) const
{
    return m_context.store.connection(connectionId);
}

void HostInventoryView::choose(const QString &connectionId)
{
    const std::optional<ConnectionRecord> chosen = record(connectionId);
    if (!chosen)
        return;
    // The connection is made current first, then the chosen callback runs, then the connection is
    // started only if it is not already live.
    m_context.store.selectConnection(connectionId);
    if (m_actions.connectionChosen)
        m_actions.connectionChosen();
    if (!isLive(chosen->status))
        m_context.store.connect(connectionId);
}

void HostInventoryView::run(const QString &connectionId, HostAction action)
{
    const std::optional<ConnectionRecord> target = record(connectionId);
    if (!target)
        return;
    switch (action) {
    case HostAction::ToggleConnection:
        if (isLive(target->status))
            m_context.store.disconnect(connectionId);
        else
            m_context.store.connect(connectionId);
        break;
    case HostAction::ToggleDetails:
        m_model->setDetailsShown(connectionId, !m_model->detailsShown(connectionId));
        // The viewport is repainted directly as well as through the model's row refresh.
        m_list->viewport()->update();
        break;
    case HostAction::EditGroup: {
        const QString group = inventory::normalizedGroup(target->group);
        // The default group is passed as empty text, which is how GroupEditor's open expects it.
        m_list->editGroup(connectionId, group == inventory::DEFAULT_GROUP ? QString() : group);
        break;
    }
    case HostAction::EditConnection:
        if (m_actions.openEditor)
            m_actions.openEditor(*target);
        break;
    case HostAction::Delete:
        confirmAndDelete(connectionId);
        break;
    }
}

void HostInventoryView::saveGroup(const QString &connectionId, const QString &text)
{
    const std::optional<ConnectionRecord> target = record(connectionId);
    // The editor closes even if the connection has gone in the meantime.
    m_list->closeGroupEditor();
    if (!target)
        return;
    const QString group = text.trimmed();
    // The filter moves first so that the list drawn after the change still holds the connection.
    m_groupFilter = inventory::filterAfterMove(m_groupFilter, target->group, group);
    m_context.store.setConnectionGroup(connectionId, group);
    // The store call does not always trigger a render of its own, so render runs here to show the
    // moved filter and the new group at once.
    render();
}

void HostInventoryView::confirmAndDelete(const QString &connectionId)
{
    const std::optional<ConnectionRecord> target = record(connectionId);
    // Only one deletion runs at a time: while any busy id is set, every other delete request is
    // ignored.
    if (!target || m_model->busyId())
        return;
    // A missing confirm callback counts as a refusal.
    if (!m_dialogs.confirmDelete || !m_dialogs.confirmDelete(this, connectionDisplayName(*target)))
        return;
    m_model->setBusyId(connectionId);
    // The busy mark is cleared once the removal task completes; the task's result is not read.
    QCoro::connect(m_context.store.removeConnection(connectionId), this,
                   [this] { m_model->setBusyId(std::nullopt); });
}

void HostInventoryView::importConnections()
{
    if (!m_dialogs.chooseImportFile)
        return;
    const std::optional<QString> path = m_dialogs.chooseImportFile(this);
    if (!path)
        return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_dialogs.alert(this, m_look->t(key("importFileUnreadable"), {{QStringLiteral("path"), *path}}));
        return;
    }
    // The whole file is read and decoded as UTF-8. The store parses it and reports how many
    // entries succeeded and how many failed.
    const QString text = QString::fromUtf8(file.readAll());
    QCoro::connect(m_context.store.importConnections(text), this,
                   [this](ConnectionStore::ImportCounts counts) {
                       m_dialogs.alert(this,
                                       m_look->t(key("importConnectionsDone"),
                                                 {{QStringLiteral("success"), counts.success},
                                                  {QStringLiteral("failed"), counts.failed}}));
                   });
}

QString HostInventoryView::exportFileName(const QDateTime &now)
{
    // The date is taken from now in UTC, so the name follows the UTC day and not the local one.
    return QStringLiteral("corvane-connections-%1.json").arg(now.toUTC().date().toString(Qt::ISODate));
}

void HostInventoryView::exportConnections()
{
    if (!m_dialogs.chooseExportFile)
        return;
    const std::optional<QString> path =
        m_dialogs.chooseExportFile(this, exportFileName(QDateTime::currentDateTimeUtc()));
    if (!path)
        return;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves any existing file as it was.
    QSaveFile file(*path);
    const QByteArray text = m_context.store.exportConnections().toUtf8();
    // A short write counts as failure. The alert shows the file's error string.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        m_dialogs.alert(
            this, m_look->t(key("exportConnectionsFailed"), {{QStringLiteral("info"), file.errorString()}}));
}

void HostInventoryView::refresh()
{
    m_context.store.fetchConnections();
}

void HostInventoryView::showContextMenu(const QString &connectionId, QPoint globalPosition)
{
    const std::optional<ConnectionRecord> target = record(connectionId);
    if (!target)
        return;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("hostContextMenu"));
    // The menu deletes itself when closed, so each right-click builds a new one with no cleanup
    // needed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(connectionDisplayName(*target));
    // While this connection is being deleted, every item in its menu is disabled.
    const bool busy = m_model->busyId() == connectionId;
    for (const HostAction action : {HostAction::ToggleConnection, HostAction::ToggleDetails,
                                    HostAction::EditGroup, HostAction::EditConnection, HostAction::Delete}) {
        // The separator sets Delete apart from the other actions.
        if (action == HostAction::Delete)
            menu->addSeparator();
        QAction *item =
            menu->addAction(hostActionTitle(*m_look, action, *target, m_model->detailsShown(connectionId)));
        item->setEnabled(!busy);
        item->setData(int(action));
        // The id and the action are captured by value. run looks the record up again, so a
        // connection removed while the menu is open does nothing.
        connect(item, &QAction::triggered, this, [this, connectionId, action] { run(connectionId, action); });
    }
    // popup does not block; the triggered connections run later.
    menu->popup(globalPosition);
}

} // namespace brivane::client
