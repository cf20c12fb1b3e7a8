#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace brivane::client {

// The chosen family followed by the monospace fall-backs: "JetBrains Mono", "Fira Code", Consolas and the
// generic monospace family. An empty family is left out, and a family is listed once.
QStringList monospaceFamilies(const QString &family);

// A font for terminal and editor text: those families, the size in pixels, and a fixed-pitch hint so
// that the generic fall-back is monospace too.
QFont monospaceFont(const QString &family, int pixelSize);

// The same list as a style-sheet font-family value: "'Hack', 'JetBrains Mono', 'Fira Code', Consolas,
// monospace".
QString cssFontFamily(const QString &family);

} // namespace brivane::client
