#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace brivane::client {

// One entry of a directory listing. Fields the service adds beyond these are kept in `fields` and passed
// on unchanged wherever an entry is forwarded.
struct RemoteFileEntry
{
    QString name;
    QString path;
    bool directory = false;
    std::optional<qint64> size;
    QJsonObject fields;

    bool hidden() const { return name.startsWith(QLatin1Char('.')); }
    static RemoteFileEntry fromJson(const QJsonObject &object);
};

struct DirectoryListing
{
    QString rootPath = QStringLiteral("/");
    QString homePath = QStringLiteral("/");
    QString currentPath = QStringLiteral("/");
    QList<RemoteFileEntry> items;

    static DirectoryListing fromJson(const QJsonValue &data);
};

struct FileContent
{
    QString content;
    bool binary = false;
    bool truncated = false;
    // Some bytes were not UTF-8: the text is not the file's bytes and must never be saved back.
    bool notUtf8 = false;
    qint64 size = 0;
    std::optional<qint64> modifiedAt; // ms since the epoch, when the host says

    static FileContent fromJson(const QJsonValue &data);
};

// What a save expects the remote file to be: as it was read or last saved.
struct RemoteFileFacts
{
    qint64 size = 0;
    qint64 modifiedAt = 0; // ms since the epoch

    static std::optional<RemoteFileFacts> fromJson(const QJsonValue &data);
};

struct ContentChunk
{
    QString content;
    bool truncated = false;
    bool notUtf8 = false;

    static ContentChunk fromJson(const QJsonValue &data);
};

} // namespace brivane::client
