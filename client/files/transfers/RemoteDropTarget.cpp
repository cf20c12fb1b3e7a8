/*
 * Turns a widget into a drop target through an event filter. Drags that carry local file URLs are
 * accepted as copies, and an overlay label across the top of the area names the target. A drop
 * hands the paths to drop(), which builds an upload plan and queues it. Where supplies the
 * connection and the target directory, and both are asked again at every move and at the drop. The
 * overlay is a child of the area and is hidden on leave and on drop.
 */
#include "transfers/RemoteDropTarget.h"

#include "theme/ThemePalettes.h"
#include "transfers/TransferQueue.h"
#include "transfers/UploadPlan.h"
#include "widgets/WorkbenchLook.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace brivane::client {

RemoteDropTarget::RemoteDropTarget(QWidget *area, TransferQueue &queue, FilePrompts prompts,
                                   const WorkbenchLook &look, Where where, QObject *parent)
    : QObject(parent), m_area(area), m_queue(queue), m_prompts(std::move(prompts)), m_look(look),
      m_where(std::move(where))
{
    // The overlay is parented to the area, so it is placed in the area's coordinates and destroyed
    // with it.
    m_overlay = new QLabel(area);
    m_overlay->setObjectName(QStringLiteral("remoteDropOverlay"));
    m_overlay->setAlignment(Qt::AlignCenter);
    m_overlay->setWordWrap(true);
    // Plain text, so a remote path is never read as markup.
    m_overlay->setTextFormat(Qt::PlainText);
    // The label passes mouse input through to the area beneath it.
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlay->hide();
    area->setAcceptDrops(true);
    // The area's events reach eventFilter before the area sees them.
    area->installEventFilter(this);
}

QStringList RemoteDropTarget::localPaths(const QMimeData &mime)
{
    QStringList paths;
    // Non-file URLs are skipped, so a drag that carries only those is not accepted.
    for (const QUrl &url : mime.urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

int RemoteDropTarget::drop(const QStringList &localPaths, QPoint position)
{
    // Checked first, so when no host is shown no upload plan is built.
    const std::optional<QString> connection = m_where.connection();
    if (!connection) {
        if (m_prompts.alert)
            m_prompts.alert(m_area, m_look.t(QStringLiteral("selectTargetServer")));
        return 0;
    }
    UploadPlan::Built built = UploadPlan::fromLocalPaths(localPaths);
    // A single unreadable path stops the whole drop; its text is added to the alert on a new line.
    if (built.unreadable) {
        if (m_prompts.alert)
            m_prompts.alert(m_area,
                            m_look.t(QStringLiteral("uploadFailedAlert")) + QStringLiteral("\n") +
                                *built.unreadable);
        return 0;
    }
    built.plan.connectionId = *connection;
    // The target directory is asked again at the drop point, so it matches the last overlay only
    // when the pointer has not moved.
    built.plan.targetDirectory = m_where.directoryAt(position);
    // The queue's job id becomes the return value.
    return m_queue.upload(built.plan);
}

void RemoteDropTarget::showOverlay(QPoint position)
{
    const ThemeColors &colors = m_look.colors();
    restyle(m_overlay,
            QStringLiteral("QLabel { background: %1; color: %2; border: 2px dashed %3; border-radius: 6px;"
                           " font-size: %4px; padding: 12px; }")
                .arg(colors.bgSecondary.color.name(), colors.text.color.name(), colors.accent.color.name())
                .arg(m_look.fontSize(0)));
    QString text = m_look.t(QStringLiteral("uploadToRemoteDirectory"));
    // The directory line is added only while a connection is shown.
    if (m_where.connection())
        text += QLatin1Char('\n') + m_where.directoryAt(position);
    m_overlay->setText(text);
    // Example: a 400×300 area gives a band at (8, 8), 384 wide and 90 high; an area 50 high gives
    // a band only 34 high.
    m_overlay->setGeometry(
        m_area->rect()
            .adjusted(8, 8, -8, -8)
            .intersected(QRect(8, 8, m_area->width() - 16, qMin(90, m_area->height() - 16))));
    m_overlay->show();
    m_overlay->raise();
}

bool RemoteDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    // Events of any other object are passed on untouched.
    if (watched != m_area)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // A drag without local files is passed on to the area unchanged.
        if (localPaths(*drag->mimeData()).isEmpty())
            return false;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        // The overlay is redrawn at every move, so the named directory follows the pointer.
        showOverlay(drag->position().toPoint());
        return true;
    }
    case QEvent::DragLeave:
        m_overlay->hide();
        // Returning false lets the area see the leave as well.
        return false;
    case QEvent::Drop: {
        auto *dropped = static_cast<QDropEvent *>(event);
        // The overlay is hidden whether or not the drop is taken.
        m_overlay->hide();
        const QStringList paths = localPaths(*dropped->mimeData());
        if (paths.isEmpty())
            return false;
        dropped->setDropAction(Qt::CopyAction);
        dropped->accept();
        // The job id is not needed here; drop() has already raised any alert.
        drop(paths, dropped->position().toPoint());
        return true;
    }
    default:
        return false;
    }
}

} // namespace brivane::client
