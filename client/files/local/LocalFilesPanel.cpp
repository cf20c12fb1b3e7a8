/*
 * Shows this computer's folders as tabs, with a tree of the active folder, and ties them to the
 * file browser's remote side. render redraws the tabs, the page, the target line and the upload
 * button. It runs whenever the folder list, the browser tree, the connections or the look change.
 * The target() method takes the upload destination from the file browser's shown connection.
 * Remote entries dropped on the panel download through acceptsDrag, folderAt and downloadHere, and
 * desktop paths dropped on it open as folder tabs. An overlay label, outside every layout, covers
 * the panel while an accepted drag hovers over it.
 */
#include "local/LocalFilesPanel.h"

#include "browser/FileBrowserStore.h"
#include "local/LocalFolders.h"
#include "local/LocalTreeModel.h"
#include "panel/QuietPage.h"
#include "store/ConnectionStore.h"
#include "theme/ThemePalettes.h"
#include "transfers/LocalDownload.h"
#include "transfers/RemoteDragPayload.h"
#include "transfers/RemoteDropTarget.h"
#include "transfers/TransferProgressView.h"
#include "transfers/TransferQueue.h"
#include "transfers/UploadPlan.h"
#include "views/ShownConnection.h"
#include "widgets/WorkbenchLook.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace brivane::client {

namespace {

// Turns a Latin-1 literal into the QString key that WorkbenchLook::t looks up.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

LocalFilesPanel::LocalFilesPanel(const FileViewContext &context, QWidget *parent)
    : QWidget(parent), m_context(context),
      m_look(std::make_unique<WorkbenchLook>(context.language, context.themes, context.settings))
{
    setObjectName(QStringLiteral("localFilesPanel"));
    // Without this attribute a plain QWidget does not paint the stylesheet's background rule for
    // #localFilesPanel.
    setAttribute(Qt::WA_StyledBackground);
    // The panel takes drops itself. The tree refuses them below, so a drop over the tree also
    // reaches this panel's dropEvent.
    setAcceptDrops(true);
    m_folders = new LocalFolders(this);
    m_model = new LocalTreeModel(this);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("localFilesTitle"));
    m_open = new QPushButton(this);
    m_open->setObjectName(QStringLiteral("openLocalFolder"));
    m_open->setCursor(Qt::PointingHandCursor);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("localFolderTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setElideMode(Qt::ElideNone);
    m_tabs->setDocumentMode(true);
    m_tabs->setFocusPolicy(Qt::StrongFocus);

    m_pages = new QStackedWidget(this);
    const WorkbenchLook *look = m_look.get();
    // The texts are passed as a function of the look rather than as fixed strings.
    m_empty = new QuietPage(
        *m_look,
        [look] {
            return QuietPage::Texts {QString(), look->t(key("noLocalFolder")),
                                     look->t(key("localFolderHint"))};
        },
        m_pages);
    m_content = new QWidget(m_pages);
    // The page stack holds the quiet page and the content page. render switches between them by
    // widget, not by index.
    m_pages->addWidget(m_empty);
    m_pages->addWidget(m_content);

    m_tree = new QTreeView(m_content);
    m_tree->setObjectName(QStringLiteral("localFileTree"));
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Entries can be dragged out to the remote side. The tree never takes drops itself, and copy
    // is the offered action, so nothing local is moved.
    m_tree->setDragDropMode(QAbstractItemView::DragOnly);
    m_tree->setDefaultDropAction(Qt::CopyAction);
    // Drops land on the panel, which knows what to do with a remote file.
    m_tree->setAcceptDrops(false);
    m_tree->viewport()->setAcceptDrops(false);
    m_tree->setFrameShape(QFrame::NoFrame);
    // The name column stretches to fill the width, and column 1, the size column from
    // LocalTreeModel, is sized to its contents.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_target = new QLabel(m_content);
    m_target->setObjectName(QStringLiteral("localUploadTarget"));
    m_target->setTextFormat(Qt::PlainText);
    m_target->setWordWrap(true);
    m_upload = new QPushButton(m_content);
    m_upload->setObjectName(QStringLiteral("uploadToRemoteFolder"));
    m_upload->setCursor(Qt::PointingHandCursor);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 4);
    header->addWidget(m_title, 1);
    header->addWidget(m_open);
    auto *targetRow = new QHBoxLayout;
    targetRow->setContentsMargins(0, 0, 0, 0);
    targetRow->setSpacing(8);
    targetRow->addWidget(m_target, 1);
    targetRow->addWidget(m_upload);
    auto *contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(12, 6, 12, 8);
    contentColumn->setSpacing(6);
    contentColumn->addWidget(m_tree, 1);
    contentColumn->addLayout(targetRow);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(m_tabs);
    column->addWidget(m_pages, 1);
    // The progress view exists only when the context has a transfer queue; otherwise m_progress
    // stays null.
    if (context.transfers) {
        m_progress = new TransferProgressView(*m_look, *context.transfers, this);
        column->addWidget(m_progress);
    }

    // The overlay is positioned by hand in dragEnterEvent and resizeEvent. The mouse-transparent
    // attribute lets the pointer reach the widgets beneath it.
    m_overlay = new QLabel(this);
    m_overlay->setObjectName(QStringLiteral("localDropOverlay"));
    m_overlay->setAlignment(Qt::AlignCenter);
    m_overlay->setWordWrap(true);
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlay->hide();

    connect(m_open, &QPushButton::clicked, this, &LocalFilesPanel::chooseFolder);
    connect(m_upload, &QPushButton::clicked, this, &LocalFilesPanel::uploadSelection);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // render sets the current tab itself while it rebuilds. m_rendering keeps those changes
        // from calling activate back, and index -1 (no tabs left) is ignored.
        if (!m_rendering && index >= 0)
            m_folders->activate(m_tabs->tabData(index).toString());
    });
    connect(m_folders, &LocalFolders::changed, this, &LocalFilesPanel::render);
    connect(&context.store, &FileBrowserStore::treeChanged, this, &LocalFilesPanel::render);
    connect(&context.connections, &ConnectionStore::changed, this, &LocalFilesPanel::render);
    // Colours and static texts are restyled first, then render refreshes the texts it sets itself,
    // such as the target line and tab labels.
    connect(m_look.get(), &WorkbenchLook::changed, this, [this] {
        restyle();
        render();
    });
    restyle();
    render();
}

LocalFilesPanel::~LocalFilesPanel() = default;

void LocalFilesPanel::restyle()
{
    const ThemeColors &colors = m_look->colors();
    // Each chained arg fills the lowest remaining placeholders. The first call fills %1 and %2,
    // the next two fill %3 and %4, then %5, and the last call's six colours fill %6 through %11.
    // accentSoft keeps its alpha through HexArgb.
    brivane::client::restyle(
        this,
        QStringLiteral(
            "QWidget#localFilesPanel { background: %1; }"
            "QLabel#localFilesTitle { color: %2; font-size: %3px; font-weight: 600; }"
            "QLabel#localUploadTarget { color: %4; font-size: %5px; }"
            "QPushButton { color: %2; background: %6; border: 1px solid %7; border-radius: 5px;"
            " padding: 4px 10px; font-size: %5px; }"
            "QPushButton:hover { background: %8; }"
            "QPushButton:focus { border-color: %9; }"
            "QPushButton:disabled { color: %10; }"
            "QPushButton#uploadToRemoteFolder { background: %9; color: white; border: none; }"
            "QPushButton#uploadToRemoteFolder:disabled { background: %6; color: %10; }"
            "QTabBar { background: transparent; }"
            "QTabBar::tab { color: %4; background: transparent; padding: 5px 6px 5px 10px; border: none;"
            " border-bottom: 2px solid transparent; font-size: %5px; }"
            "QPushButton#closeLocalFolder { background: transparent; border: none; padding: 0;"
            " color: %4; font-size: %3px; }"
            "QPushButton#closeLocalFolder:hover { background: %8; color: %2; }"
            "QTabBar::tab:selected { color: %2; border-bottom-color: %9; }"
            "QTreeView { background: %1; color: %2; border: none; outline: none; font-size: %5px; }"
            "QTreeView::item { padding: 3px 0; }"
            "QTreeView::item:hover { background: %8; }"
            "QTreeView::item:selected { background: %11; color: %2; }")
            .arg(colors.bgPrimary.color.name(), colors.text.color.name())
            .arg(m_look->fontSize(1))
            .arg(colors.textSecondary.color.name())
            .arg(m_look->fontSize(-1))
            .arg(colors.bgTertiary.color.name(), colors.border.color.name(), colors.bgHover.color.name(),
                 colors.accent.color.name(), colors.textDim.color.name(),
                 colors.accentSoft.color.name(QColor::HexArgb)));
    brivane::client::restyle(
        m_overlay,
        QStringLiteral("QLabel { background: %1; color: %2; border: 2px dashed %3;"
                       " border-radius: 8px; font-size: %4px; padding: 16px; }")
            .arg(colors.bgSecondary.color.name(), colors.text.color.name(), colors.accent.color.name())
            .arg(m_look->fontSize(1)));
    // Button and title texts are set here, not in the constructor, so they follow a language
    // change.
    m_title->setText(m_look->t(key("localFilesTitle")));
    m_open->setText(m_look->t(key("openLocalFolder")));
    m_open->setAccessibleName(m_open->text());
    m_upload->setText(m_look->t(key("uploadToRemoteFolder")));
    m_upload->setAccessibleName(m_upload->text());
    m_tabs->setAccessibleName(m_look->t(key("localFolderTabs")));
}

// target() returns nothing unless the file browser shows a connection that is currently connected.
std::optional<LocalFilesPanel::Target> LocalFilesPanel::target() const
{
    const std::optional<QString> shown = shownFileConnection(m_context.connections, m_context.store);
    if (!shown || !isConnected(m_context.connections, *shown))
        return std::nullopt;
    const ConnectionTree *tree = m_context.store.state().tree(*shown);
    QString directory = QStringLiteral("/");
    // The directory falls back in order: a non-empty selected path, then a non-empty current path,
    // then "/". For example, an empty selectedPath with currentPath "/srv" gives "/srv".
    if (tree && tree->selectedPath && !tree->selectedPath->isEmpty())
        directory = *tree->selectedPath;
    else if (tree && !tree->currentPath.isEmpty())
        directory = tree->currentPath;
    return Target {*shown, directory};
}

void LocalFilesPanel::render()
{
    m_rendering = true;
    const QList<LocalFolders::Folder> &folders = m_folders->folders();
    // The tabs are rebuilt only when their ids differ from the folder list in count or order.
    // Closing a middle tab changes the count, so every tab is rebuilt.
    bool same = m_tabs->count() == folders.size();
    for (int i = 0; same && i < folders.size(); ++i)
        same = m_tabs->tabData(i).toString() == folders[i].id;
    if (!same) {
        while (m_tabs->count() > 0)
            m_tabs->removeTab(0);
        for (const LocalFolders::Folder &folder : folders) {
            // A name longer than 24 characters shows its first 22 plus an ellipsis. A 30-character
            // name appears as 23 characters, and the full path stays in the tooltip.
            const QString shown =
                folder.name.size() > 24 ? folder.name.left(22) + QChar(0x2026) : folder.name;
            const int index = m_tabs->addTab(shown);
            m_tabs->setTabData(index, folder.id);
            m_tabs->setTabToolTip(index, folder.path);
            auto *close = new QPushButton(QStringLiteral("×"), m_tabs);
            close->setObjectName(QStringLiteral("closeLocalFolder"));
            close->setCursor(Qt::PointingHandCursor);
            close->setFixedSize(18, 18);
            close->setAccessibleName(m_look->t(key("closeLocalFolder"), {{key("name"), folder.name}}));
            close->setToolTip(close->accessibleName());
            // The lambda captures a copy of the id because `folder` refers into the list that
            // close() changes.
            const QString id = folder.id;
            connect(close, &QPushButton::clicked, this, [this, id] { m_folders->close(id); });
            m_tabs->setTabButton(index, QTabBar::RightSide, close);
        }
    }
    const LocalFolders::Folder *active = m_folders->active();
    // This selects the active folder's tab; with no active folder the current tab is left as it
    // is.
    for (int i = 0; i < m_tabs->count(); ++i)
        if (active && m_tabs->tabData(i).toString() == active->id)
            m_tabs->setCurrentIndex(i);
    // With no folders the tab bar is hidden and only the quiet page shows.
    m_tabs->setVisible(!folders.isEmpty());
    m_rendering = false;

    if (!active) {
        m_pages->setCurrentWidget(m_empty);
    } else {
        m_pages->setCurrentWidget(m_content);
        // The tree is re-rooted only when the active path differs from the shown root, so renders
        // caused by store or connection changes leave the tree's root alone.
        if (m_model->filePath(m_tree->rootIndex()) != active->path)
            m_tree->setRootIndex(m_model->setFolder(active->path));
        m_tree->setAccessibleName(m_look->t(key("localFileTree"), {{key("name"), active->name}}));
    }
    const std::optional<Target> where = target();
    m_target->setText(where ? m_look->t(key("uploadTargetLabel"), {{key("path"), where->directory}})
                            : m_look->t(key("selectTargetServerAndDirectory")));
    // Uploading needs both an active local folder and a remote target.
    m_upload->setEnabled(active && where);
}

void LocalFilesPanel::chooseFolder()
{
    // Without a folder prompt nothing happens. An empty path, as from a cancelled prompt, opens
    // nothing.
    if (!m_context.prompts.chooseFolder)
        return;
    const QString path = m_context.prompts.chooseFolder(this, m_look->t(key("openLocalFolder")));
    if (!path.isEmpty())
        m_folders->open(path);
}

// Returns 0 when no upload starts; otherwise it returns the id the transfer queue gives the job.
int LocalFilesPanel::uploadSelection()
{
    const auto alert = [this](const char *text) {
        if (m_context.prompts.alert)
            m_context.prompts.alert(this, m_look->t(key(text)));
    };
    const LocalFolders::Folder *active = m_folders->active();
    if (!active) {
        alert("selectLocalFolderFirst");
        return 0;
    }
    const std::optional<Target> where = target();
    if (!where) {
        alert("selectTargetServerAndDirectory");
        return 0;
    }
    // Without a transfer queue the upload is dropped silently, with no alert.
    if (!m_context.transfers)
        return 0;
    const QModelIndex selected = m_tree->currentIndex();
    // The current index counts only while it is also selected. After the selection is cleared the
    // current index can stay valid, and the whole active folder uploads instead.
    const QString path = selected.isValid() && m_tree->selectionModel()->isSelected(selected)
        ? m_model->filePath(selected)
        : active->path;
    UploadPlan::Built built = UploadPlan::fromLocalPaths({path});
    // An unreadable path stops the upload, and its text is shown on a second line under the
    // failure message.
    if (built.unreadable) {
        if (m_context.prompts.alert)
            m_context.prompts.alert(
                this, m_look->t(key("uploadFailedAlert")) + QLatin1Char('\n') + *built.unreadable);
        return 0;
    }
    // The plan built from the local path gets its destination from the same target() used for the
    // label.
    built.plan.connectionId = where->connectionId;
    built.plan.targetDirectory = where->directory;
    return m_context.transfers->upload(built.plan);
}

// Gives empty with no active folder, the active root over empty space, the row's path over a
// directory, and the parent over a file. For example, a point over /home/u/a.txt gives /home/u.
QString LocalFilesPanel::folderAt(QPoint viewportPosition) const
{
    const LocalFolders::Folder *active = m_folders->active();
    if (!active)
        return {};
    const QModelIndex index = m_tree->indexAt(viewportPosition);
    if (!index.isValid())
        return active->path;
    // Column 0 is used so a point over the size column resolves to the same entry as one over its
    // name.
    const QString path = m_model->filePath(index.siblingAtColumn(0));
    return m_model->isDir(index.siblingAtColumn(0)) ? path : QFileInfo(path).absolutePath();
}

void LocalFilesPanel::downloadHere(const QMimeData &mime, const QString &localFolder)
{
    const std::optional<DraggedRemoteEntry> dragged = draggedRemoteEntry(mime);
    // Data that is not a dragged remote entry, or a missing transfer queue, ends the drop quietly.
    if (!dragged || !m_context.transfers)
        return;
    const LocalFolders::Folder *active = m_folders->active();
    if (!active) {
        if (m_context.prompts.alert)
            m_context.prompts.alert(this, m_look->t(key("selectLocalFolderFirst")));
        return;
    }
    LocalDownload(*m_context.transfers, m_context.prompts, *m_look)
        .start(this, dragged->connectionId, dragged->entry,
               localFolder.isEmpty() ? active->path : localFolder);
}

bool LocalFilesPanel::acceptsDrag(const QDropEvent &event) const
{
    // Entries dragged out of this panel go to the remote side; dropping them back here does nothing.
    if (auto *source = qobject_cast<QWidget *>(event.source()); source && isAncestorOf(source))
        return false;
    const QMimeData *mime = event.mimeData();
    // The panel accepts a remote entry from the file browser or local paths from outside.
    return draggedRemoteEntry(*mime) || !RemoteDropTarget::localPaths(*mime).isEmpty();
}

void LocalFilesPanel::dragEnterEvent(QDragEnterEvent *event)
{
    if (!acceptsDrag(*event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    const bool remote = draggedRemoteEntry(*event->mimeData()).has_value();
    // The overlay text tells a download (remote entry) from opening desktop folders (local paths).
    m_overlay->setText(remote ? m_look->t(key("downloadFile")) : m_look->t(key("dropToPrepareUpload")));
    // The overlay is inset 16 pixels from each edge of the panel.
    m_overlay->setGeometry(rect().adjusted(16, 16, -16, -16));
    m_overlay->show();
    m_overlay->raise();
}

void LocalFilesPanel::dragMoveEvent(QDragMoveEvent *event)
{
    // Every move is checked again, because a move event that is not accepted makes Qt treat the
    // drag as refused at that spot.
    if (!acceptsDrag(*event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void LocalFilesPanel::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_overlay->hide();
    QWidget::dragLeaveEvent(event);
}

void LocalFilesPanel::dropEvent(QDropEvent *event)
{
    // The overlay is hidden before the check, so it also disappears for a refused drop.
    m_overlay->hide();
    if (!acceptsDrag(*event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    const QMimeData *mime = event->mimeData();
    if (draggedRemoteEntry(*mime)) {
        // The drop point is mapped into the tree's viewport. Only a point inside a visible tree
        // picks a folder under the pointer; anywhere else the active root is used.
        const QPoint inTree = m_tree->viewport()->mapFrom(this, event->position().toPoint());
        const bool overTree = m_tree->isVisible() && m_tree->viewport()->rect().contains(inTree);
        downloadHere(*mime, overTree ? folderAt(inTree) : QString());
        return;
    }
    // Folders from the desktop open as tabs; a loose file opens the folder that holds it.
    for (const QString &path : RemoteDropTarget::localPaths(*mime)) {
        const QFileInfo info(path);
        // Dropping /home/u/notes.txt opens /home/u. A folder that is already open is only made
        // active again.
        m_folders->open(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    }
}

void LocalFilesPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // While the overlay is visible it follows the panel's size with the same 16-pixel inset.
    if (m_overlay->isVisible())
        m_overlay->setGeometry(rect().adjusted(16, 16, -16, -16));
}

} // namespace brivane::client
