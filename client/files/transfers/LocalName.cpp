/*
 * Keeps only what follows the last "/" or "\" of a dragged name and removes NUL characters, so
 * "a\b/../c" becomes "c".
 */
#include "transfers/LocalName.h"

namespace brivane::client {

std::optional<QString> localFileName(const QString &draggedName)
{
    qsizetype cut = -1;
    for (qsizetype i = 0; i < draggedName.size(); ++i)
        if (draggedName[i] == QLatin1Char('/') || draggedName[i] == QLatin1Char('\\'))
            cut = i;
    QString name = draggedName.mid(cut + 1);
    name.remove(QChar(0));
    // A name made only of spaces counts as empty, while a usable name keeps its own spaces.
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    return name;
}

} // namespace brivane::client
