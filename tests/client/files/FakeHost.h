#pragma once

// A remote host behind the fake service: files and directories held in memory, answered through the ten
// file calls the way the service answers them (listing order, truncation, sudo refusals).
#include "support/FakeService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QUrlQuery>

namespace brivane::test {

class FakeHost
{
public:
    struct File
    {
        QString text;
        bool binary = false;
        bool notUtf8 = false;
        qint64 modifiedAt = 1700000000000;
    };

    QString home = QStringLiteral("/home/ops");
    QMap<QString, File> files;
    QSet<QString> directories {QStringLiteral("/"), QStringLiteral("/home"), QStringLiteral("/home/ops")};
    // Changes under these paths need sudo ("Permission denied" without it).
    QSet<QString> rootOwned;
    // Paths whose listing fails.
    QSet<QString> unlistable;
    // The first read returns at most this many characters.
    qsizetype firstReadLimit = 1 << 20;
    // Every save and its sudo flag, in order.
    QList<std::pair<QString, bool>> saves;

    explicit FakeHost(FakeService &service)
    {
        const QString base = QStringLiteral("/api/v1/ssh/file/");
        service.on("GET", base + "tree", [this](const RecordedRequest &r) { return tree(query(r)); });
        service.on("GET", base + "content", [this](const RecordedRequest &r) { return content(query(r)); });
        service.on("GET", base + "content-chunk",
                   [this](const RecordedRequest &r) { return chunk(query(r)); });
        service.on("POST", base + "save-content", [this](const RecordedRequest &r) {
            const QUrlQuery q = query(r);
            const QString path = q.queryItemValue("path", QUrl::FullyDecoded);
            const bool sudo = q.queryItemValue("sudo") == "true";
            saves.append({path, sudo});
            if (!allowed(path, sudo))
                return failure("Permission denied");
            File &file = files[path];
            const QString expectedSize = q.queryItemValue("expectedSize");
            if (!expectedSize.isEmpty() &&
                (expectedSize.toLongLong() != file.text.toUtf8().size() ||
                 q.queryItemValue("expectedModifiedAt").toLongLong() != file.modifiedAt))
                return failure("The file changed on the host since it was read", "FILE_CHANGED");
            file.text = QJsonDocument::fromJson(r.body).object().value("content").toString();
            file.modifiedAt += 1000;
            return ok(QJsonObject {{"size", double(file.text.toUtf8().size())},
                                   {"modifiedAt", double(file.modifiedAt)}});
        });
        service.on("POST", base + "create-file", [this](const RecordedRequest &r) {
            const QUrlQuery q = query(r);
            const QString path = q.queryItemValue("path", QUrl::FullyDecoded);
            if (!allowed(path, q.queryItemValue("sudo") == "true"))
                return failure("Permission denied");
            files.insert(path, {});
            return ok();
        });
        service.on("POST", base + "create-directory", [this](const RecordedRequest &r) {
            const QUrlQuery q = query(r);
            const QString path = q.queryItemValue("path", QUrl::FullyDecoded);
            if (!allowed(path, q.queryItemValue("sudo") == "true"))
                return failure("Permission denied");
            directories.insert(path);
            return ok();
        });
        service.on("POST", base + "rename", [this](const RecordedRequest &r) {
            const QUrlQuery q = query(r);
            const QString from = q.queryItemValue("oldPath", QUrl::FullyDecoded);
            const QString to = q.queryItemValue("newPath", QUrl::FullyDecoded);
            if (!allowed(from, q.queryItemValue("sudo") == "true"))
                return failure("Permission denied");
            if (files.contains(from))
                files.insert(to, files.take(from));
            else if (directories.remove(from))
                directories.insert(to);
            return ok();
        });
        service.on("POST", base + "delete", [this](const RecordedRequest &r) {
            const QUrlQuery q = query(r);
            const QString path = q.queryItemValue("path", QUrl::FullyDecoded);
            if (!allowed(path, q.queryItemValue("sudo") == "true"))
                return failure("Permission denied");
            files.remove(path);
            directories.remove(path);
            return ok();
        });
    }

    static QUrlQuery query(const RecordedRequest &request)
    {
        return QUrlQuery(request.query.startsWith('?') ? request.query.mid(1) : request.query);
    }
    static FakeService::Reply ok(const QJsonValue &data = {})
    {
        return {200,
                QJsonDocument(QJsonObject {{"code", "0000"}, {"data", data}}).toJson(QJsonDocument::Compact)};
    }
    static FakeService::Reply failure(const QString &info, const QString &code = QStringLiteral("FILE_ERROR"))
    {
        return {200,
                QJsonDocument(QJsonObject {{"code", code}, {"info", info}}).toJson(QJsonDocument::Compact)};
    }

private:
    bool allowed(const QString &path, bool sudo) const
    {
        if (sudo)
            return true;
        for (const QString &root : rootOwned)
            if (path == root || path.startsWith(root + '/'))
                return false;
        return true;
    }

    static QString parentOf(const QString &path)
    {
        const qsizetype slash = path.lastIndexOf('/');
        return slash <= 0 ? QStringLiteral("/") : path.left(slash);
    }

    FakeService::Reply tree(const QUrlQuery &q)
    {
        QString path = q.queryItemValue("path", QUrl::FullyDecoded);
        if (path.isEmpty())
            path = home;
        if (unlistable.contains(path) || !directories.contains(path))
            return failure("No such file or directory: " + path);
        QJsonArray dirs, plain;
        QStringList sorted(directories.cbegin(), directories.cend());
        sorted.sort();
        for (const QString &dir : std::as_const(sorted))
            if (dir != "/" && parentOf(dir) == path)
                dirs.append(QJsonObject {
                    {"name", dir.mid(dir.lastIndexOf('/') + 1)}, {"path", dir}, {"directory", true}});
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            if (parentOf(it.key()) == path)
                plain.append(QJsonObject {{"name", it.key().mid(it.key().lastIndexOf('/') + 1)},
                                          {"path", it.key()},
                                          {"directory", false},
                                          {"size", double(it->text.toUtf8().size())}});
        for (const QJsonValue &file : plain)
            dirs.append(file);
        return ok(
            QJsonObject {{"rootPath", "/"}, {"homePath", home}, {"currentPath", path}, {"items", dirs}});
    }

    FakeService::Reply content(const QUrlQuery &q)
    {
        const QString path = q.queryItemValue("path", QUrl::FullyDecoded);
        if (!files.contains(path))
            return failure("No such file: " + path);
        const File &file = files[path];
        const bool truncated = file.text.size() > firstReadLimit;
        return ok(QJsonObject {{"content", file.binary ? QString() : file.text.left(firstReadLimit)},
                               {"binary", file.binary},
                               {"truncated", truncated},
                               {"notUtf8", file.notUtf8},
                               {"size", double(file.text.toUtf8().size())},
                               {"modifiedAt", double(file.modifiedAt)}});
    }

    FakeService::Reply chunk(const QUrlQuery &q)
    {
        const QString path = q.queryItemValue("path", QUrl::FullyDecoded);
        const qsizetype offset = q.queryItemValue("offset").toLongLong();
        const qsizetype limit = q.queryItemValue("limit").toLongLong();
        const QString text = files.value(path).text;
        return ok(QJsonObject {{"content", text.mid(offset, limit)},
                               {"truncated", offset + limit < text.size()},
                               {"notUtf8", false}});
    }
};

} // namespace brivane::test
