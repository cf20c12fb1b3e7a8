/*
 * Builds an upload plan by walking local paths depth-first, recording each folder before its
 * contents and stopping at the first unreadable entry. It also maps relative paths onto the remote
 * target.
 */
#include "transfers/UploadPlan.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace brivane::client {

QString UploadPlan::remotePath(const QString &relative) const
{
    // A target of "/" gives "/a.txt" rather than "//a.txt".
    if (targetDirectory.endsWith(QLatin1Char('/')))
        return targetDirectory + relative;
    return targetDirectory + QLatin1Char('/') + relative;
}

namespace {

// Adds `folder` as `relative` and everything below it, folders before the files inside them.
bool addFolder(UploadPlan &plan, const QString &folder, const QString &relative, QString &unreadable)
{
    const QFileInfo info(folder);
    // A folder needs both read and execute permission to be listed, so missing either makes it
    // unreadable.
    if (!info.isReadable() || !info.isExecutable()) {
        unreadable = folder;
        return false;
    }
    plan.directories.append(relative);
    QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsLast);
    for (const QFileInfo &entry : entries) {
        const QString childRelative = relative + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            // A failure deep down stops the whole walk, and `unreadable` keeps that deepest path.
            if (!addFolder(plan, entry.filePath(), childRelative, unreadable))
                return false;
        } else if (entry.isFile()) {
            if (!entry.isReadable()) {
                unreadable = entry.filePath();
                return false;
            }
            plan.files.append({entry.filePath(), childRelative, entry.size()});
        }
    }
    return true;
}

} // namespace

UploadPlan::Built UploadPlan::fromLocalPaths(const QStringList &localPaths)
{
    Built built;
    QString unreadable;
    for (const QString &path : localPaths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            // A folder keeps its own name as the first part of its relative paths: "/home/u/pics"
            // gives "pics/…".
            if (!addFolder(built.plan, info.absoluteFilePath(), info.fileName(), unreadable)) {
                built.unreadable = unreadable;
                // Returns the plan built so far together with the path; callers must check
                // `unreadable`, not the plan.
                return built;
            }
        } else if (info.isFile() && info.isReadable()) {
            built.plan.files.append({info.absoluteFilePath(), info.fileName(), info.size()});
        } else {
            built.unreadable = path;
            return built;
        }
    }
    return built;
}

} // namespace brivane::client
