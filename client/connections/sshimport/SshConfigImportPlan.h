#pragma once

#include "model/ConnectionRecord.h"
#include "sshconfig/SshConfigImport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace brivane::client {

// One connection an import creates, in the order it is created.
struct SshImportStep
{
    SshConfigHost host; // for a jump host without a block of its own, only its endpoint
    bool chosen = false; // false: created only because chosen hosts go through it
    QStringList jumpHostFor; // the chosen hosts that go through this one
    std::optional<int> jumpStep; // the earlier step that creates this host's jump host
    std::optional<QString> jumpConnectionId; // the existing connection this host goes through
    bool duplicate = false; // a connection with this name, host, port and user exists already
};

struct SshImportPlan
{
    QList<SshImportStep> steps; // jump hosts first, each once

    // The key files the steps name, each once, in step order.
    QStringList keyFiles() const;
};

// What importing the chosen hosts of the preview creates. A jump host is reused when an existing
// connection has its host, port and user; otherwise it is created once for every host that uses it,
// from its own block of the file when it has one.
SshImportPlan planSshConfigImport(const SshConfigPreview &preview, const QStringList &chosen,
                                  const QList<ConnectionRecord> &existing);

// "user@host:port", as the import shows an endpoint.
QString sshImportAddress(const QString &username, const QString &host, int port);

} // namespace brivane::client
