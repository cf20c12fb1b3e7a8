#pragma once

#include "sshconfig/SshConfigSkipped.h"
#include "sshconfig/SshConfigSource.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace brivane::client {

// Includes nested deeper than this are refused.
inline constexpr int kSshConfigMaxIncludeDepth = 16;

// One option line with the Host lines that guard it: it applies to a name that matches every one of them
// (more than one when an Include sits inside a Host block).
struct SshConfigOption
{
    QString keyword; // lower case
    QStringList arguments;
    QList<QStringList> hostConditions;
    SshConfigLocation location;
};

// A config file with its includes read in, in the order ssh reads them.
struct SshConfigDocument
{
    QList<SshConfigOption> options;
    QStringList aliases; // concrete Host names, first appearance first, each once
    QHash<QString, SshConfigLocation> aliasLocations; // the Host line each alias first appears on
    QList<SshConfigSkipped> skipped;
};

// Where relative Include paths and '~' lead.
struct SshConfigPaths
{
    QString homeDirectory;
    QString sshDirectory; // relative Include paths are taken from here
};

// Reads a config file and its includes; an error only when the file itself cannot be read.
// Match blocks are left out and reported, as are includes that loop, nest too deep or cannot be read, and
// unreadable lines.
Result<SshConfigDocument> loadSshConfigDocument(const SshConfigSource &source, const QString &path,
                                                const SshConfigPaths &paths);

// '~' at the start of a path is the home directory.
QString expandSshTilde(const QString &path, const QString &homeDirectory);

} // namespace brivane::client
