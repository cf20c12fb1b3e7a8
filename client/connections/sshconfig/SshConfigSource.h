#pragma once

#include "Result.h"

#include <QString>
#include <QStringList>

namespace brivane::client {

// Where an ssh_config file and the files it includes are read from. Key files are never read through it.
class SshConfigSource
{
public:
    virtual ~SshConfigSource() = default;

    // The whole text of a file, or an error when it cannot be read.
    virtual Result<QString> readText(const QString &path) const = 0;
    // The existing paths an absolute glob(7) pattern names, in lexical order; none when nothing matches.
    virtual QStringList expandGlob(const QString &pattern) const = 0;
};

// Reads the local file system.
class FileSystemSshConfigSource final : public SshConfigSource
{
public:
    Result<QString> readText(const QString &path) const override;
    QStringList expandGlob(const QString &pattern) const override;
};

} // namespace brivane::client
