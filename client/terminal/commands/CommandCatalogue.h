#pragma once

#include "widgets/Glyph.h"

#include <QList>
#include <QString>

#include <optional>

namespace brivane::client {

// A ready-made shell command. `description` is the built-in (Chinese) text; `english` is shown in the
// English interface when there is one.
struct CatalogueCommand
{
    QString command;
    QString description;
    std::optional<QString> english;

    // The description for the interface language ("en-US" or "zh-CN").
    QString describe(const QString &language) const;
};

struct CommandCategory
{
    QString id;
    QList<CatalogueCommand> commands;

    // The message key of the category's name; unknown ids are "common utilities".
    QString nameKey() const;
    Glyph glyph() const;
};

namespace commandCatalogue {

// The six categories, in the order they are listed.
const QList<CommandCategory> &categories();

// Whether the command is run with "sudo " in front for a user other than root: not for those that already
// start with sudo, nor for harmless shell built-ins and file listings.
bool needsSudo(const QString &command);
// The command as a user of that name would run it.
QString forUser(const QString &command, bool root);
inline bool isRoot(const QString &username)
{
    return username == QLatin1String("root");
}

} // namespace commandCatalogue

} // namespace brivane::client
