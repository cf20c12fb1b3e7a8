#pragma once

#include <QString>
#include <QStringList>

namespace brivane::client {

// The families the terminal font choice offers by name, in this order, when they are installed.
const QStringList &preferredTerminalFamilies();

// The choice list: the preferred families that are installed, then the other installed monospace
// families in alphabetical order (weights listed as families of their own, such as "Fira Code Light", left
// out), and the current family first when it is none of those (so a stored
// choice stays visible). With no monospace family installed at all, the preferred names.
QStringList terminalFontChoices(const QStringList &installedMonospace, const QString &current);

// The fixed-pitch families of this machine's font database.
QStringList installedMonospaceFamilies();

} // namespace brivane::client
