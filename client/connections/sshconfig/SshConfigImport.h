#pragma once

#include "model/ConnectionRecord.h"
#include "sshconfig/SshConfigSkipped.h"
#include "sshconfig/SshConfigSource.h"

#include <QList>
#include <QString>

#include <optional>

namespace brivane::client {

// The jump host of an imported host. alias is set when the jump is a host of the same file reached as its
// own block describes it, so the import can link the two; otherwise only the endpoint is known.
struct SshConfigJumpTarget
{
    std::optional<QString> alias;
    QString host;
    int port = 22;
    QString username;

    bool operator==(const SshConfigJumpTarget &) const = default;
};

// A connection the import would create. The key file is only named: it is read when the user confirms.
struct SshConfigHost
{
    QString name; // the Host alias
    QString host;
    int port = 22;
    QString username;
    AuthType authType = AuthType::PASSWORD;
    std::optional<QString> identityFile;
    std::optional<SshConfigJumpTarget> jump;

    bool operator==(const SshConfigHost &) const = default;
};

struct SshConfigPreview
{
    QList<SshConfigHost> hosts;
    QList<SshConfigSkipped> skipped;
};

// What the import takes from the machine, passed in so that it can be pointed anywhere.
struct SshConfigImportContext
{
    QString homeDirectory;
    QString localUser; // the user name when the file sets none
    QString configPath; // empty: ~/.ssh/config
};

// What importing the config file would create and what it would leave out, and why. An error only when the
// config file itself cannot be read.
Result<SshConfigPreview> previewSshConfigImport(const SshConfigSource &source,
                                                const SshConfigImportContext &context);

// The existing connection a jump target names (same host, port and user), or nothing when it is to be
// created.
std::optional<QString> findExistingJumpConnection(const QList<ConnectionRecord> &existing,
                                                  const SshConfigJumpTarget &target);

} // namespace brivane::client
