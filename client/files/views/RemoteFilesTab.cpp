/*
 * Builds either file tab from one shared context and keeps it in step with the file browser and
 * connection stores. render() runs on each store change, on each look change and on showing; it
 * picks the connection to show and updates the picker, model, breadcrumb, error, retry and loading
 * states. Tree mode uses FileTreeModel and opens files, while transfer mode uses
 * DirectoryListModel with a parent row and a path field. Row clicks, breadcrumb clicks, typed
 * paths and context menus all lead into the store or EntryActions for the connection that render()
 * last chose.
 */
#include "views/RemoteFilesTab.h"

#include "browser/FileBrowserStore.h"
#include "panel/QuietPage.h"
#include "service/FileLabels.h"
#include "store/ConnectionStore.h"
#include "theme/ThemePalettes.h"
#include "tree/DirectoryListModel.h"
#include "tree/FileRowDelegate.h"
#include "tree/FileRowList.h"
#include "transfers/RemoteDropTarget.h"
#include "transfers/TransferProgressView.h"
#include "tree/FileTreeModel.h"
#include "views/ConnectionPicker.h"
#include "views/EntryActions.h"
#include "views/ListingRetry.h"
#include "views/PathBreadcrumb.h"
#include "views/ShownConnection.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace brivane::client {

namespace {

// Turns a message-table key into a QString for WorkbenchLook::t.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

RemoteFilesTab::RemoteFilesTab(const FileViewContext &context, Mode mode, QWidget *parent)
    : QWidget(parent), m_context(context), m_mode(mode),
      m_look(std::make_unique<WorkbenchLook>(context.language, context.themes, context.settings))
{
    const bool tree = mode == Mode::Tree;
    setObjectName(tree ? QStringLiteral("filesPage") : QStringLiteral("sftpPage"));
    const WorkbenchLook *look = m_look.get();
    m_pages = new QStackedWidget(this);
    // Shown by render() only when no connection can be shown; its texts lambda holds the look by
    // raw pointer, which this tab owns.
    m_empty = new QuietPage(
        *m_look,
        [look, tree] {
            return QuietPage::Texts {tree ? QString() : QStringLiteral("SFTP"),
                                     look->t(key("selectSSHConnection")), look->t(key("addAndConnectHint"))};
        },
        m_pages);
    m_content = new QWidget(m_pages);
    m_pages->addWidget(m_empty);
    m_pages->addWidget(m_content);

    m_picker = new ConnectionPicker(context.connections, context.store, m_content);
    m_breadcrumb = new PathBreadcrumb(*m_look, m_content);
    m_error = new QLabel(m_content);
    m_error->setObjectName(QStringLiteral("fileListingError"));
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    m_retry = new QPushButton(m_content);
    m_retry->setObjectName(QStringLiteral("fileListingRetry"));
    m_loading = new QLabel(m_content);
    m_loading->setObjectName(QStringLiteral("fileListingLoading"));
    m_loading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_list = new FileRowList(m_content);
    m_list->setObjectName(tree ? QStringLiteral("fileTree") : QStringLiteral("fileTransferList"));
    m_delegate = new FileRowDelegate(*m_look, tree, !tree, m_list);
    // The add-to-context mark appears only in tree mode, and only when a chat context was
    // provided.
    m_delegate->setAddMarkShown(tree && context.context);
    m_list->setItemDelegate(m_delegate);
    if (tree) {
        m_treeModel = new FileTreeModel(context.store, this);
        m_list->setModel(m_treeModel);
    } else {
        // The parent row's label is set here and refreshed in restyle.
        m_listModel = new DirectoryListModel(context.store, m_look->t(key("parentDirectory")), this);
        m_list->setModel(m_listModel);
    }

    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(10, 8, 10, 0);
    column->setSpacing(6);
    column->addWidget(m_picker);
    column->addWidget(m_breadcrumb);
    if (!tree) {
        m_pathField = new QLineEdit(m_content);
        m_pathField->setObjectName(QStringLiteral("filePathJump"));
        m_pathField->setMinimumHeight(30);
        connect(m_pathField, &QLineEdit::returnPressed, this, &RemoteFilesTab::jumpToTypedPath);
        column->addWidget(m_pathField);
    }
    auto *errorRow = new QHBoxLayout;
    errorRow->setSpacing(6);
    errorRow->addWidget(m_error, 1);
    errorRow->addWidget(m_retry, 0, Qt::AlignTop);
    column->addLayout(errorRow);
    column->addWidget(m_loading);
    column->addWidget(m_list, 1);
    // Only the transfer tab drags rows out and shows upload progress.
    if (context.transfers && !tree) {
        m_list->setDragDropMode(QAbstractItemView::DragOnly);
        m_list->setDefaultDropAction(Qt::CopyAction);
        m_progress = new TransferProgressView(*m_look, *context.transfers, m_content);
        column->addWidget(m_progress);
    }
    // Once a transfer queue exists, both modes accept dropped local files; the target asks for the
    // connection and the directory at drop time.
    if (context.transfers) {
        RemoteDropTarget::Where where;
        where.connection = [this] { return m_shown; };
        where.directoryAt = [this](QPoint position) {
            const QModelIndex index = m_list->indexAt(position);
            return dropDirectory(index.isValid() ? index.row() : -1);
        };
        // The drop target watches the list's viewport, where the rows are drawn.
        m_dropTarget = new RemoteDropTarget(m_list->viewport(), *context.transfers, context.prompts, *m_look,
                                            std::move(where), this);
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);

    m_actions = new EntryActions(m_context, *m_look, this);
    m_retryPolicy = new ListingRetry(context.connections, context.store, this);

    connect(m_breadcrumb, &PathBreadcrumb::navigate, this, &RemoteFilesTab::navigate);
    // The manual retry passes false where the automatic one passes true.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_shown)
            m_context.store.retryListing(*m_shown, false);
    });
    connect(m_list, &FileRowList::rowActivated, this, &RemoteFilesTab::activateRow);
    connect(m_list, &FileRowList::menuRequested, this, &RemoteFilesTab::requestMenu);
    connect(&context.store, &FileBrowserStore::treeChanged, this, &RemoteFilesTab::render);
    connect(&context.connections, &ConnectionStore::changed, this, &RemoteFilesTab::render);
    // Restyle runs first so the new texts and colours are in place before render builds from them.
    connect(m_look.get(), &WorkbenchLook::changed, this, [this] {
        restyle();
        render();
    });
    restyle();
    render();
}

RemoteFilesTab::~RemoteFilesTab() = default;

// Exactly one of the two models exists, chosen by the mode in the constructor.
QAbstractItemModel *RemoteFilesTab::model() const
{
    return m_treeModel ? static_cast<QAbstractItemModel *>(m_treeModel) : m_listModel;
}

void RemoteFilesTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Automatic retries run only while the tab is visible; rendering here also starts a first
    // listing that render skips while the tab is hidden.
    m_retryPolicy->setEnabled(true);
    render();
}

void RemoteFilesTab::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_retryPolicy->setEnabled(false);
}

void RemoteFilesTab::restyle()
{
    const ThemeColors &colors = m_look->colors();
    m_error->setStyleSheet(
        QStringLiteral("color: %1; font-size: %2px;").arg(colors.red.color.name()).arg(m_look->fontSize(-1)));
    m_loading->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; padding: 12px;")
                                 .arg(colors.textSecondary.color.name())
                                 .arg(m_look->fontSize(-1)));
    m_retry->setText(m_look->t(key("fileListingRetry")));
    m_retry->setAccessibleName(m_retry->text());
    m_picker->setAccessibleName(m_look->t(key("selectSSHConnection")));
    m_list->setStyleSheet(
        QStringLiteral("QListView { background: transparent; border: none; outline: none; }"));
    m_list->setAccessibleName(m_mode == Mode::Tree ? m_look->t(key("fileTreeTab"))
                                                   : m_look->t(key("sftpTab")));
    if (m_pathField) {
        m_pathField->setPlaceholderText(m_look->t(key("pathJumpPlaceholder")));
        m_pathField->setAccessibleName(m_look->t(key("pathJumpPlaceholder")));
    }
    if (m_listModel)
        m_listModel->setParentLabel(m_look->t(key("parentDirectory")));
    m_loading->setText(m_look->t(key("loading")));
}

void RemoteFilesTab::render()
{
    // m_shown is refreshed here and read by every handler, so clicks act on the connection last
    // rendered.
    m_shown = shownFileConnection(m_context.connections, m_context.store);
    if (!m_shown) {
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    m_pages->setCurrentWidget(m_content);
    const QString id = *m_shown;
    m_picker->render(id);
    if (m_treeModel)
        m_treeModel->setConnection(id);
    else
        m_listModel->setConnection(id);

    const ConnectionTree *tree = m_context.store.state().tree(id);
    const bool connected = isConnected(m_context.connections, id);
    // A connected host nobody has listed yet (it connected after the panel switched to it).
    if (isVisible() && connected &&
        (!tree || (tree->currentPath.isEmpty() && !tree->loadingRoot && !tree->error)))
        m_context.store.navigateToPath(id, tree ? tree->currentPath : QString());
    // Read again because navigateToPath may have created or changed this connection's tree.
    tree = m_context.store.state().tree(id);

    // A tree with no current path yet shows as "/".
    const QString current = tree && !tree->currentPath.isEmpty() ? tree->currentPath : QStringLiteral("/");
    // In tree mode "/" leads to the tree's root path and Home may show; transfer mode always uses
    // the filesystem root and has no Home.
    if (m_mode == Mode::Tree)
        m_breadcrumb->setPath(current, tree ? tree->rootPath : QStringLiteral("/"),
                              tree ? tree->homePath : QString());
    else
        m_breadcrumb->setPath(current, QStringLiteral("/"), QString());
    const bool failed = tree && tree->error;
    m_error->setVisible(failed);
    m_error->setText(failed ? *tree->error : QString());
    // The button stays hidden while automatic retries can still happen, that is while connected
    // and not exhausted; a disconnected connection gets it at once, since the policy only retries
    // connected ones.
    m_retry->setVisible(failed && !tree->loadingRoot && (m_retryPolicy->exhausted(id) || !connected));
    const bool loading = tree && tree->loadingRoot;
    m_loading->setVisible(loading);
    // The list is hidden while the root loads, so the loading label takes its place.
    m_list->setVisible(!loading);
}

void RemoteFilesTab::navigate(const QString &path)
{
    if (!m_shown)
        return;
    m_context.store.setSelectedPath(*m_shown, path);
    m_context.store.navigateToPath(*m_shown, path);
}

void RemoteFilesTab::jumpToTypedPath()
{
    QString path = m_pathField->text().trimmed();
    if (path.isEmpty())
        return;
    // Relative input is taken from the root: "var/log" becomes "/var/log".
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    // The field is cleared before navigating, whatever the navigation then does.
    m_pathField->clear();
    navigate(path);
}

void RemoteFilesTab::activateRow(int row, bool onAddMark)
{
    if (!m_shown)
        return;
    const QString id = *m_shown;
    // The transfer list's parent row moves up one level from the current directory.
    if (m_listModel && m_listModel->isParentRow(row)) {
        const ConnectionTree *tree = m_context.store.state().tree(id);
        navigate(parentDirectory(tree ? tree->currentPath : QStringLiteral("/")));
        return;
    }
    const RemoteFileEntry *found = m_treeModel ? m_treeModel->entry(row) : m_listModel->entry(row);
    if (!found)
        return;
    // Copied so that the store calls below don't depend on the model's row.
    const RemoteFileEntry entry = *found;
    // A click on the add mark counts only in tree mode.
    if (onAddMark && m_treeModel) {
        m_actions->addToContext(id, entry);
        return;
    }
    if (entry.directory) {
        // Tree mode expands or collapses the directory in place; the transfer list moves into it.
        if (m_treeModel) {
            m_context.store.setSelectedPath(id, entry.path);
            m_context.store.toggleDirectory(id, entry.path);
        } else {
            navigate(entry.path);
        }
        return;
    }
    // Only tree mode opens files; a file click in the transfer list does nothing.
    if (m_treeModel)
        m_context.store.openFile(id, entry.path, entry.name);
}

QString RemoteFilesTab::dropDirectory(int row) const
{
    const ConnectionTree *tree = m_shown ? m_context.store.state().tree(*m_shown) : nullptr;
    const QString current = tree && !tree->currentPath.isEmpty() ? tree->currentPath : QStringLiteral("/");
    // Cases: below the rows gives the current directory; the parent row gives its parent; a
    // directory row gives that directory; a file row gives the directory holding it; an unknown
    // row gives the current directory.
    if (row < 0)
        return current;
    if (m_listModel && m_listModel->isParentRow(row))
        return parentDirectory(current);
    const RemoteFileEntry *entry = m_treeModel ? m_treeModel->entry(row) : m_listModel->entry(row);
    if (!entry)
        return current;
    return entry->directory ? entry->path : parentDirectory(entry->path);
}

void RemoteFilesTab::requestMenu(int row, const QPoint &globalPos)
{
    if (!m_shown)
        return;
    const ConnectionTree *tree = m_context.store.state().tree(*m_shown);
    const QString current = tree && !tree->currentPath.isEmpty() ? tree->currentPath : QStringLiteral("/");
    std::optional<RemoteFileEntry> entry;
    // A negative row means empty space, so the menu opens with no entry; the parent row gets no
    // menu at all.
    if (row >= 0) {
        const RemoteFileEntry *found = m_treeModel ? m_treeModel->entry(row) : m_listModel->entry(row);
        if (found)
            entry = *found;
        else if (m_listModel && m_listModel->isParentRow(row))
            return;
    }
    m_actions->showMenu(this, globalPos, *m_shown, entry, current);
}

} // namespace brivane::client
