#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace brivane::client {

// What one drop or one upload button sends: the folders to create under the target directory (parents
// before their children) and the files, each with its path relative to the target ("/"-separated).
struct UploadPlan
{
    struct File
    {
        QString localPath;
        QString relativePath;
        qint64 size = 0;
    };

    QString connectionId;
    QString targetDirectory; // absolute remote path
    QStringList directories;
    QList<File> files;

    bool isEmpty() const { return directories.isEmpty() && files.isEmpty(); }
    // target + "/" + relative, with one "/" when the target is "/".
    QString remotePath(const QString &relative) const;

    // Every file below each local path (a file stands for itself; a folder brings its name along).
    // Symbolic links are followed; an unreadable file or folder makes the whole plan fail with its path.
    struct Built;
    static Built fromLocalPaths(const QStringList &localPaths);
};

struct UploadPlan::Built
{
    UploadPlan plan;
    std::optional<QString> unreadable;
};

} // namespace brivane::client
