/*
 * Checks a remote entry against a local folder before handing it to the transfer queue as a
 * download. The checks run in this order: a directory, a name with nothing usable left, a folder
 * that is missing or not writable, and finally an existing file at the target, which needs the
 * confirm prompt's agreement. The first check that fails ends the call with its own Outcome, after
 * an alert when an alert prompt is set.
 */
#include "transfers/LocalDownload.h"

#include "transfers/LocalName.h"
#include "transfers/TransferQueue.h"
#include "widgets/WorkbenchLook.h"

#include <QDir>
#include <QFileInfo>

namespace brivane::client {

LocalDownload::Outcome LocalDownload::start(QWidget *over, const QString &connectionId,
                                            const RemoteFileEntry &entry, const QString &localFolder)
{
    const auto alert = [&](const QString &text) {
        if (m_prompts.alert)
            m_prompts.alert(over, text);
    };
    if (entry.directory) {
        alert(m_look.t(QStringLiteral("remoteFolderDownloadUnsupported")));
        return Outcome::Directory;
    }
    // Falls back to the path when the name is empty, so "/var/log/app.log" still gives "app.log".
    const std::optional<QString> name = localFileName(entry.name.isEmpty() ? entry.path : entry.name);
    if (!name) {
        alert(m_look.t(QStringLiteral("unusableDownloadName"), {{QStringLiteral("name"), entry.name}}));
        return Outcome::UnusableName;
    }
    const QFileInfo folder(localFolder);
    if (!folder.isDir() || !folder.isWritable()) {
        alert(m_look.t(QStringLiteral("localFolderNotWritable"), {{QStringLiteral("path"), localFolder}}));
        return Outcome::NotWritable;
    }
    const QString target = QDir(localFolder).filePath(*name);
    if (QFileInfo::exists(target)) {
        const QString question =
            m_look.t(QStringLiteral("overwriteLocalFile"),
                     {{QStringLiteral("name"), *name}, {QStringLiteral("path"), localFolder}});
        // An existing directory at the target is never replaced, and when no confirm prompt is set
        // the answer counts as no.
        if (QFileInfo(target).isDir() || !m_prompts.confirm || !m_prompts.confirm(over, question))
            return Outcome::Declined;
    }
    // The entry's size goes to the queue as it is, unknown sizes included.
    m_queue.download(connectionId, entry.path, target, entry.size);
    return Outcome::Started;
}

} // namespace brivane::client
