/*
 * Small string helpers for the file views: size labels, tab keys, and path arithmetic on remote
 * paths that use "/" as the root.
 */
#include "service/FileLabels.h"

#include <QStringList>

namespace brivane::client {

QString fileSizeLabel(std::optional<qint64> bytes)
{
    // Zero and negative sizes print as the dash too; 512 gives "512 B", 1536 gives "1.5 KB" and
    // 5368709120 gives "5.00 GB".
    if (!bytes || *bytes <= 0)
        return QStringLiteral("—");
    const double size = double(*bytes);
    if (*bytes < 1024)
        return QStringLiteral("%1 B").arg(*bytes);
    if (*bytes < 1048576)
        return QStringLiteral("%1 KB").arg(size / 1024.0, 0, 'f', 1);
    if (*bytes < 1073741824)
        return QStringLiteral("%1 MB").arg(size / 1048576.0, 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(size / 1073741824.0, 0, 'f', 2);
}

QString fileTabKey(const QString &connectionId, const QString &path)
{
    return connectionId + QLatin1Char(':') + path;
}

QString connectionOfTabKey(const QString &key)
{
    // The key is split at the first colon, so colons inside the path stay out of the id: "c1:/a:b"
    // gives "c1". A key with no colon is returned whole.
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    return colon < 0 ? key : key.left(colon);
}

QString parentDirectory(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A slash at index 0, or no slash at all, means the root: "/a" and "a" both give "/", and
    // "/a/b" gives "/a".
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString childPath(const QString &directory, const QString &name)
{
    return directory == QLatin1String("/") ? QLatin1Char('/') + name : directory + QLatin1Char('/') + name;
}

QStringList ancestorDirectories(const QString &filePath)
{
    QStringList ancestors {QStringLiteral("/")};
    const QStringList parts = filePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at;
    // The last part is the file itself and is skipped, so "file.txt" yields only "/".
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        at += QLatin1Char('/') + parts[i];
        ancestors.append(at);
    }
    return ancestors;
}

std::optional<QString> entryNameProblem(const QString &name)
{
    // Only the emptiness check trims; " a " passes unchanged.
    if (name.trimmed().isEmpty())
        return QStringLiteral("enterName");
    if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("fileNameNotAllowed");
    return std::nullopt;
}

} // namespace brivane::client
