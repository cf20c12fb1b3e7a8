#pragma once

#include "service/RemoteFileRecords.h"
#include "views/EntryDialog.h"
#include "views/FileViewContext.h"

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <optional>

namespace brivane::client {

class WorkbenchLook;

// What can be done to an entry of the "files" and "sftp" tabs: the context menu, the name and delete
// dialogs, and handing the entry to the assistant's context.
class EntryActions : public QObject
{
    Q_OBJECT
public:
    EntryActions(const FileViewContext &context, const WorkbenchLook &look, QObject *parent = nullptr);

    // The menu at `globalPos` for `entry`, or for the directory `parent` when there is no entry.
    QMenu *showMenu(QWidget *over, const QPoint &globalPos, const QString &connectionId,
                    const std::optional<RemoteFileEntry> &entry, const QString &parent);

    EntryDialog *openCreate(QWidget *over, const QString &connectionId, const QString &parent,
                            bool directory);
    EntryDialog *openRename(QWidget *over, const QString &connectionId, const RemoteFileEntry &entry);
    EntryDialog *openDelete(QWidget *over, const QString &connectionId, const RemoteFileEntry &entry);
    void addToContext(const QString &connectionId, const RemoteFileEntry &entry);

    QMenu *menu() const { return m_menu; }
    EntryDialog *dialog() const { return m_dialog; }

private:
    EntryDialog *present(EntryDialog *dialog);

    FileViewContext m_context;
    const WorkbenchLook &m_look;
    QPointer<QMenu> m_menu;
    QPointer<EntryDialog> m_dialog;
};

// Where a menu of about this size opens at `pointer` so that it keeps clear of the window's right and
// bottom edges.
QPoint menuPosition(const QPoint &pointer, const QRect &window, int rightRoom = 170, int bottomRoom = 200);

} // namespace brivane::client
