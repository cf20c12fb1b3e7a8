#pragma once

#include "views/FileViewContext.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QMimeData;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTreeView;

namespace brivane::client {

class LocalDownload;
class LocalFolders;
class LocalTreeModel;
class QuietPage;
class TransferProgressView;
class WorkbenchLook;

// The work area of the two-pane transfer mode: folders of this computer as tabs with their trees. The
// selected entry (or the whole folder) uploads into the remote directory selected in the file browser;
// a remote file dragged in from the transfer listing downloads into the folder under the pointer;
// folders dropped from the desktop open as tabs; entries dragged out upload where they are dropped on
// the remote side. Transfers show in the shared progress display at the foot.
class LocalFilesPanel : public QWidget
{
    Q_OBJECT
public:
    explicit LocalFilesPanel(const FileViewContext &context, QWidget *parent = nullptr);
    ~LocalFilesPanel() override;

    LocalFolders &folders() const { return *m_folders; }
    QPushButton *openButton() const { return m_open; }
    QPushButton *uploadButton() const { return m_upload; }
    QTabBar *tabs() const { return m_tabs; }
    QTreeView *tree() const { return m_tree; }
    LocalTreeModel *model() const { return m_model; }
    QLabel *targetLabel() const { return m_target; }
    QLabel *dropOverlay() const { return m_overlay; }
    TransferProgressView *progress() const { return m_progress; }

    // The remote side uploads land in: the file browser's shown connection while connected, and its
    // selected directory, else its current one, else "/".
    struct Target
    {
        QString connectionId;
        QString directory;
    };
    std::optional<Target> target() const;

    // The upload button: the selected entry, or the whole folder with nothing selected. The job's id.
    int uploadSelection();
    // A remote entry dropped onto the local folder `localFolder` (the active folder's root when empty).
    void downloadHere(const QMimeData &mime, const QString &localFolder = {});
    // The local folder a drop at a point of the tree's viewport lands in.
    QString folderAt(QPoint viewportPosition) const;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void restyle();
    void chooseFolder();
    bool acceptsDrag(const QDropEvent &event) const;

    FileViewContext m_context;
    std::unique_ptr<WorkbenchLook> m_look;
    LocalFolders *m_folders;
    LocalTreeModel *m_model;
    QLabel *m_title;
    QPushButton *m_open;
    QTabBar *m_tabs;
    QStackedWidget *m_pages;
    QuietPage *m_empty;
    QWidget *m_content;
    QTreeView *m_tree;
    QLabel *m_target;
    QPushButton *m_upload;
    QLabel *m_overlay;
    TransferProgressView *m_progress = nullptr;
    bool m_rendering = false;
};

} // namespace brivane::client
