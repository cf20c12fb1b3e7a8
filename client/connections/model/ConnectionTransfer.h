#pragma once

#include "model/ConnectionRecord.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace brivane::client {

// The export file: pretty-printed with 2-space indentation, format version 1, time of export in UTC
// with milliseconds, connections in list order. Never holds a password or key.
QString buildExportDocument(const QList<ConnectionRecord> &connections, const QDateTime &exportedAt);

// One connection of an import file, with the defaults applied.
struct ImportItem
{
    QString connectionName; // connectionName, else name, else the host
    QString host;
    QString username;
    std::optional<int> port;     // nothing when the file's value is not a number
    std::optional<int> authType; // likewise
    QString password;
    QString privateKey;
    bool jumpEnabled = false;
    std::optional<QString> jumpConnectionId;
    QString group; // as written in the file; normalised when it is filed

    bool isValid() const;
    // The body of the create call. The file's password and key stay on this machine: the service
    // does not keep credentials, so they go to the client vault instead (credentialForm).
    QJsonObject createBody() const;
    // The file's credential, remembered; empty when the file holds none.
    CredentialForm credentialForm() const;
};

enum class ImportProblem { InvalidJson, ConnectionsArrayMissing };

// An array of connection objects, or an object whose "connections" member is one.
struct ImportDocument
{
    std::optional<ImportProblem> problem;
    QList<ImportItem> items;

    static ImportDocument parse(const QString &text);
};

} // namespace brivane::client
