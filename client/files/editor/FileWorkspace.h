#pragma once

#include "views/FileViewContext.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class QAction;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace brivane::client {

class CodeEditor;
class WorkbenchLook;

// Shows the active open file tab in the code editor, read-only until Edit, and saves the whole text back,
// offering a sudo retry when a save fails. Files that cannot be saved back whole (partly loaded, binary,
// not UTF-8, larger than the service saves, kept after an expired sign-in) stay read-only with a note.
// Edit and sudo modes belong to the workspace, not to a tab: switching tabs keeps them.
class FileWorkspace : public QWidget
{
    Q_OBJECT
public:
    // Longer texts are shown without word wrap.
    static constexpr qsizetype WRAP_LIMIT_CHARS = 256 * 1024;

    explicit FileWorkspace(const FileViewContext &context, QWidget *parent = nullptr);
    ~FileWorkspace() override;

    bool editing() const { return m_editing; }
    bool sudoMode() const { return m_sudo; }

    void startEditing();
    // Asks first when the tab holds unsaved edits; the edits stay in the tab either way.
    void cancelEditing();
    QCoro::Task<> save();
    // The selection (when not blank) or the whole file, to the assistant's context.
    void addToContext();

    // The page shown: "noFilePage", "fileLoadingPage", "fileErrorPage", "binaryFilePage" or "editorPage".
    QString shownPage() const;
    CodeEditor *editor() const { return m_editor; }
    QPushButton *editButton() const { return m_edit; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *loadMoreButton() const { return m_loadMore; }
    QPushButton *sendSelectionButton() const { return m_sendSelection; }
    QLabel *truncatedBanner() const { return m_truncated; }
    QLabel *readOnlyNote() const { return m_note; }
    QLabel *modifiedLabel() const { return m_modified; }
    QLabel *backupLabel() const { return m_backup; }
    QLabel *sudoBadge() const { return m_sudoBadge; }
    QLabel *saveError() const { return m_saveError; }
    QLabel *errorText() const { return m_errorText; }
    QAction *addToContextAction() const { return m_addAction; }
    QString language() const { return m_language; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void restyle();
    void applyEditorLook();
    void placeSendSelection();
    void showSendSelection();
    void editorTextChanged();

    FileViewContext m_context;
    std::unique_ptr<WorkbenchLook> m_look;
    bool m_editing = false;
    bool m_sudo = false;
    bool m_settingText = false;
    QString m_shownKey;
    QString m_language;
    QStackedWidget *m_pages;
    QLabel *m_emptyTitle;
    QLabel *m_emptyHint;
    QLabel *m_loadingText;
    QLabel *m_errorText;
    QLabel *m_binaryText;
    QWidget *m_editorPage;
    QWidget *m_truncatedRow;
    QLabel *m_truncated;
    QPushButton *m_loadMore;
    QLabel *m_note;
    QWidget *m_toolbar;
    QLabel *m_modified;
    QLabel *m_backup;
    QLabel *m_sudoBadge;
    QLabel *m_saveError;
    QPushButton *m_edit;
    QPushButton *m_cancel;
    QPushButton *m_save;
    QWidget *m_editorTop;
    CodeEditor *m_editor;
    QPushButton *m_sendSelection;
    QAction *m_addAction;
};

} // namespace brivane::client
