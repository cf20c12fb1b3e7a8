#pragma once

#include "views/FilePrompts.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QMimeData;
class QWidget;

namespace brivane::client {

class TransferQueue;
class WorkbenchLook;

// Makes a remote listing a drop target for local files and folders: while they are dragged over it, an
// overlay names the remote directory they would land in (the directory under the pointer, the folder
// holding a file under the pointer, or the listing's own directory); dropping them queues the upload,
// folders created first.
class RemoteDropTarget : public QObject
{
    Q_OBJECT
public:
    struct Where
    {
        // The connection shown; nothing when no host is.
        std::function<std::optional<QString>()> connection;
        // The remote directory for a drop at a point of `area`.
        std::function<QString(QPoint)> directoryAt;
    };

    RemoteDropTarget(QWidget *area, TransferQueue &queue, FilePrompts prompts, const WorkbenchLook &look,
                     Where where, QObject *parent = nullptr);

    // What a drop of these local paths at `position` does; the job's id, or 0 when nothing was queued.
    int drop(const QStringList &localPaths, QPoint position);
    QLabel *overlay() const { return m_overlay; }

    static QStringList localPaths(const QMimeData &mime);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showOverlay(QPoint position);

    QWidget *m_area;
    TransferQueue &m_queue;
    FilePrompts m_prompts;
    const WorkbenchLook &m_look;
    Where m_where;
    QLabel *m_overlay;
};

} // namespace brivane::client
