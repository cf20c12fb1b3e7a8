#pragma once

#include <QString>

#include <optional>

namespace brivane::client {

// "—" for an unknown or empty size, else B, KB, MB (one decimal) or GB (two decimals), in powers of 1024.
QString fileSizeLabel(std::optional<qint64> bytes);

// "{connectionId}:{path}" and its parts.
QString fileTabKey(const QString &connectionId, const QString &path);
QString connectionOfTabKey(const QString &key);

// The directory holding `path` ("/" at the top) and `name` joined under `directory`.
QString parentDirectory(const QString &path);
QString childPath(const QString &directory, const QString &name);
// "/", "/a", "/a/b" for the file /a/b/c.txt.
QStringList ancestorDirectories(const QString &filePath);

// Why a typed entry name cannot be used: the message key, or nothing when it is fine.
std::optional<QString> entryNameProblem(const QString &name);

} // namespace brivane::client
