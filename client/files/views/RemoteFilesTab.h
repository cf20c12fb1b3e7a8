#pragma once

#include "views/FileViewContext.h"

#include <QWidget>

#include <memory>
#include <optional>

class QAbstractItemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace brivane::client {

class ConnectionPicker;
class DirectoryListModel;
class EntryActions;
class FileRowDelegate;
class FileRowList;
class FileTreeModel;
class ListingRetry;
class PathBreadcrumb;
class QuietPage;
class RemoteDropTarget;
class TransferProgressView;
class WorkbenchLook;

// One of the panel's two file tabs for the shown connection. Tree: the directory tree rooted at the
// current directory, opening files into editor tabs. Transfer: a flat listing of one directory with a
// parent row, sizes and a path field. Both have the connection selector, the breadcrumb, the listing
// error (with a retry button once the automatic retries are used up) and the entry context menu.
class RemoteFilesTab : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { Tree, Transfer };

    RemoteFilesTab(const FileViewContext &context, Mode mode, QWidget *parent = nullptr);
    ~RemoteFilesTab() override;

    std::optional<QString> shownConnection() const { return m_shown; }
    FileRowList *list() const { return m_list; }
    ConnectionPicker *picker() const { return m_picker; }
    PathBreadcrumb *breadcrumb() const { return m_breadcrumb; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *retryButton() const { return m_retry; }
    QLabel *loadingLabel() const { return m_loading; }
    QLineEdit *pathField() const { return m_pathField; }
    EntryActions &actions() const { return *m_actions; }
    ListingRetry &retry() const { return *m_retryPolicy; }
    QAbstractItemModel *model() const;
    // With a transfer queue only: local files dropped on the rows upload; the transfer tab shows progress.
    RemoteDropTarget *dropTarget() const { return m_dropTarget; }
    TransferProgressView *transferProgress() const { return m_progress; }
    // The remote directory a drop on this row lands in (-1: below the rows).
    QString dropDirectory(int row) const;

    // What a click on the row does (also what the tests call).
    void activateRow(int row, bool onAddMark = false);
    void requestMenu(int row, const QPoint &globalPos);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void render();
    void restyle();
    void navigate(const QString &path);
    void jumpToTypedPath();

    FileViewContext m_context;
    Mode m_mode;
    std::unique_ptr<WorkbenchLook> m_look;
    std::optional<QString> m_shown;
    QStackedWidget *m_pages;
    QuietPage *m_empty;
    QWidget *m_content;
    ConnectionPicker *m_picker;
    PathBreadcrumb *m_breadcrumb;
    QLineEdit *m_pathField = nullptr;
    QLabel *m_error;
    QPushButton *m_retry;
    QLabel *m_loading;
    FileRowList *m_list;
    FileTreeModel *m_treeModel = nullptr;
    DirectoryListModel *m_listModel = nullptr;
    FileRowDelegate *m_delegate;
    EntryActions *m_actions;
    ListingRetry *m_retryPolicy;
    RemoteDropTarget *m_dropTarget = nullptr;
    TransferProgressView *m_progress = nullptr;
};

} // namespace brivane::client
