/*
 * Reads ssh_config text from local files and expands absolute glob patterns into existing paths.
 * expandGlob walks the pattern one '/' segment at a time, starting from "/", and keeps a list of
 * candidate paths. A segment with a wildcard is replaced by the directory entries matchingEntries
 * lists for it. A literal segment is appended without checking it. Paths that do not exist are
 * dropped only at the end, and the rest are sorted.
 */
#include "sshconfig/SshConfigSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace brivane::client {
namespace {

bool hasWildcard(const QString &segment)
{
    // '[' counts as a wildcard, so a bracket class is matched by QDir's name filter.
    return segment.contains(QLatin1Char('*')) || segment.contains(QLatin1Char('?')) ||
        segment.contains(QLatin1Char('['));
}

// The entries of a directory a glob segment matches; a leading dot must be matched literally, as in glob(7).
QStringList matchingEntries(const QString &directory, const QString &segment)
{
    // Hidden is added only for a segment that begins with '.', so "*" does not list ".hidden"
    // while ".*" does. NoDotAndDotDot keeps "." and ".." out.
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (segment.startsWith(QLatin1Char('.')))
        filters |= QDir::Hidden;
    return QDir(directory).entryList(QStringList {segment}, filters, QDir::Name);
}

} // namespace

Result<QString> FileSystemSshConfigSource::readText(const QString &path) const
{
    QFile file(path);
    // A directory counts as unreadable. The error message is the path itself.
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return fail(path);
    return QString::fromUtf8(file.readAll());
}

QStringList FileSystemSshConfigSource::expandGlob(const QString &pattern) const
{
    // SkipEmptyParts means "//" or a trailing '/' adds no empty segment. A pattern without a
    // leading '/' is still resolved from "/".
    const QStringList segments = pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList candidates {QStringLiteral("/")};
    for (const QString &segment : segments) {
        QStringList next;
        for (const QString &base : std::as_const(candidates)) {
            // This avoids a double slash when the base is the root "/".
            const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
            if (!hasWildcard(segment)) {
                next.append(prefix + segment);
                continue;
            }
            for (const QString &entry : matchingEntries(base, segment))
                next.append(prefix + entry);
        }
        candidates = next;
    }
    // Literal segments were never checked, so this is where paths that do not exist are removed.
    candidates.removeIf([](const QString &path) { return !QFileInfo::exists(path); });
    std::sort(candidates.begin(), candidates.end());
    return candidates;
}

} // namespace brivane::client
