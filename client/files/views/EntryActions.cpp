/*
 * Builds the right-click menu for remote entries and opens the dialogs its actions lead to.
 * Guarded pointers keep at most one menu and one dialog open at a time. Each menu action captures
 * what it needs by value and runs only if the widget it was opened over still exists. Create,
 * rename and delete give EntryDialog an operation that calls the file store with the typed name
 * and sudo flag. Adding to context turns a folder's loaded listing, or a file's fetched text, into
 * an input tag of the chat context.
 */
#include "views/EntryActions.h"

#include "browser/FileBrowserStore.h"
#include "context/ChatContextStore.h"
#include "context/ContextTags.h"
#include "i18n/LanguageStore.h"
#include "service/FileLabels.h"
#include "transfers/LocalDownload.h"
#include "views/EntryDialog.h"
#include "widgets/WorkbenchLook.h"

#include <QMenu>

namespace brivane::client {

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// The strings and the entry are taken by value so they are copied into the coroutine frame and
// survive the suspension at co_await; the tag is added only after the text arrives.
QCoro::Task<> addFileTag(FileBrowserStore *store, ChatContextStore *context, const LanguageStore *language,
                         QString connectionId, RemoteFileEntry entry)
{
    const QString text = co_await store->fileText(connectionId, entry.path);
    const ContextTagDraft draft = contextTags::remoteFile(*language, entry.name, entry.path, text);
    context->addInputTag(draft.label, draft.fullContent, draft.type);
}

} // namespace

// Moves the point left or up so rightRoom and bottomRoom pixels remain before the window's right
// and bottom edges, but never past its left or top. For a window spanning x 0 to 999 and the
// default 170, a pointer at x 900 opens at 829.
QPoint menuPosition(const QPoint &pointer, const QRect &window, int rightRoom, int bottomRoom)
{
    QPoint at = pointer;
    if (at.x() > window.right() - rightRoom)
        at.setX(std::max(window.left(), window.right() - rightRoom));
    if (at.y() > window.bottom() - bottomRoom)
        at.setY(std::max(window.top(), window.bottom() - bottomRoom));
    return at;
}

EntryActions::EntryActions(const FileViewContext &context, const WorkbenchLook &look, QObject *parent)
    : QObject(parent), m_context(context), m_look(look)
{
}

QMenu *EntryActions::showMenu(QWidget *over, const QPoint &globalPos, const QString &connectionId,
                              const std::optional<RemoteFileEntry> &entry, const QString &parent)
{
    // Opening a new menu closes the previous one; m_menu is a QPointer, so a menu already deleted
    // on close reads as null.
    if (m_menu)
        m_menu->close();
    auto *menu = new QMenu(over);
    menu->setObjectName(QStringLiteral("fileEntryMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(entry ? entry->name : parent);
    // The guard makes each action do nothing if the widget the menu was opened over has been
    // deleted by the time it fires.
    const QPointer<QWidget> anchor(over);
    // add is called only while showMenu runs. The slots it connects hold their own copies of run
    // and anchor and use this as context, so they go away with EntryActions.
    const auto add = [&](const char *text, const char *name, std::function<void()> run) {
        QAction *action = menu->addAction(m_look.t(key(text)));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [run = std::move(run), anchor] {
            if (anchor)
                run();
        });
    };
    // New entries go inside the entry when it is a directory; otherwise, including a click on
    // empty space, they go into parent.
    const QString directory = entry && entry->directory ? entry->path : parent;
    // Create items appear for directories and for empty space, never for files.
    if (!entry || entry->directory) {
        add("createFile", "menuCreateFile",
            [this, over, connectionId, directory] { openCreate(over, connectionId, directory, false); });
        add("createFolder", "menuCreateFolder",
            [this, over, connectionId, directory] { openCreate(over, connectionId, directory, true); });
    }
    if (entry) {
        // Copied so the lambdas keep the entry after the optional argument is gone.
        const RemoteFileEntry target = *entry;
        add("rename", "menuRename",
            [this, over, connectionId, target] { openRename(over, connectionId, target); });
        add("delete", "menuDelete",
            [this, over, connectionId, target] { openDelete(over, connectionId, target); });
        // Add-to-context appears only when a chat context is available.
        if (m_context.context)
            add("addToOpsContext", "menuAddToContext",
                [this, connectionId, target] { addToContext(connectionId, target); });
        // Download is offered only for files, and only when both transfers and a folder chooser
        // are present.
        if (!target.directory && m_context.transfers && m_context.prompts.chooseFolder)
            add("downloadFile", "menuDownload", [this, over, connectionId, target] {
                const QString folder = m_context.prompts.chooseFolder(over, m_look.t(key("downloadFile")));
                // An empty folder choice starts nothing.
                if (!folder.isEmpty())
                    LocalDownload(*m_context.transfers, m_context.prompts, m_look)
                        .start(over, connectionId, target, folder);
            });
    }
    m_menu = menu;
    const QRect window = over->window()->geometry();
    menu->popup(menuPosition(globalPos, window));
    return menu;
}

EntryDialog *EntryActions::present(EntryDialog *dialog)
{
    // Only one dialog at a time: one still open is closed before the new one is shown.
    if (m_dialog)
        m_dialog->close();
    // Deleted on close, at which point m_dialog, a QPointer, becomes null.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    // open() shows the dialog window-modal and returns at once, so the caller gets the dialog
    // while it is on screen.
    dialog->open();
    return dialog;
}

EntryDialog *EntryActions::openCreate(QWidget *over, const QString &connectionId, const QString &parent,
                                      bool directory)
{
    FileBrowserStore *store = &m_context.store;
    // The store pointer and the strings are captured by value so the operation can run after this
    // call returns; the dialog passes the typed name and, on retry, sudo true.
    auto operation = [store, connectionId, parent, directory](QString name, bool sudo) {
        return store->createEntry(connectionId, parent, name, directory, sudo);
    };
    // Parented to the top-level window rather than over, so the dialog does not depend on over
    // staying alive.
    return present(new EntryDialog(m_look, m_context.prompts, EntryDialog::Kind::Name,
                                   m_look.t(directory ? key("createFolder") : key("createFile")), QString(),
                                   operation, over->window()));
}

EntryDialog *EntryActions::openRename(QWidget *over, const QString &connectionId,
                                      const RemoteFileEntry &entry)
{
    FileBrowserStore *store = &m_context.store;
    const QString path = entry.path;
    // Only the old path is captured; the new name comes from the field, which starts filled with
    // the current name.
    auto operation = [store, connectionId, path](QString name, bool sudo) {
        return store->renameEntry(connectionId, path, name, sudo);
    };
    return present(new EntryDialog(m_look, m_context.prompts, EntryDialog::Kind::Name,
                                   m_look.t(key("rename")), entry.name, operation, over->window()));
}

EntryDialog *EntryActions::openDelete(QWidget *over, const QString &connectionId,
                                      const RemoteFileEntry &entry)
{
    FileBrowserStore *store = &m_context.store;
    const QString path = entry.path;
    // The name argument is ignored for delete.
    auto operation = [store, connectionId, path](QString, bool sudo) {
        return store->deleteEntry(connectionId, path, sudo);
    };
    QString text = m_look.t(key("deleteConfirmMessage"), {{QStringLiteral("name"), entry.name}});
    // For directories, an extra warning is appended to the confirmation text.
    if (entry.directory)
        text += QLatin1Char(' ') + m_look.t(key("deleteDirectoryWarning"));
    return present(new EntryDialog(m_look, m_context.prompts, EntryDialog::Kind::Delete,
                                   m_look.t(key("confirmDelete")), text, operation, over->window()));
}

void EntryActions::addToContext(const QString &connectionId, const RemoteFileEntry &entry)
{
    if (!m_context.context)
        return;
    if (entry.directory) {
        QList<ContextFolderEntry> listing;
        // Uses only the folder listing already loaded in the store; an unloaded folder gives an
        // empty listing and nothing is fetched.
        if (const ConnectionTree *tree = m_context.store.state().tree(connectionId))
            for (const RemoteFileEntry &child : tree->children.value(entry.path))
                listing.append({child.name, child.directory});
        const ContextTagDraft draft =
            contextTags::remoteFolder(m_context.language, entry.name, entry.path, listing);
        m_context.context->addInputTag(draft.label, draft.fullContent, draft.type);
        return;
    }
    // The task is started but not awaited, so addToContext returns before the file text has been
    // fetched.
    addFileTag(&m_context.store, m_context.context, &m_context.language, connectionId, entry);
}

} // namespace brivane::client
