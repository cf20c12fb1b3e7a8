/*
 * Builds the list the terminal font picker shows from the machine's fixed-pitch families:
 * preferred names first when installed, then the remaining families sorted, with weight variants
 * and duplicates dropped, and the stored choice kept visible.
 */
#include "settings/TerminalFontChoices.h"

#include <QFontDatabase>

namespace brivane::client {

const QStringList &preferredTerminalFamilies()
{
    static const QStringList families {QStringLiteral("JetBrains Mono"), QStringLiteral("Fira Code"),
                                       QStringLiteral("Menlo"), QStringLiteral("Source Code Pro")};
    return families;
}

QStringList terminalFontChoices(const QStringList &installedMonospace, const QString &current)
{
    QStringList choices;
    for (const QString &family : preferredTerminalFamilies()) {
        // The match ignores case, but the preferred spelling is the one that enters the list.
        if (installedMonospace.contains(family, Qt::CaseInsensitive))
            choices.append(family);
    }
    // "JetBrains Mono Light" is a weight of "JetBrains Mono", not a family of its own.
    const auto isWeightOf = [&installedMonospace](const QString &family) {
        for (const QString &base : installedMonospace) {
            // Any installed family can be the base, not only a preferred one, and at least one
            // character must follow the space, so "Menlo Bold" is dropped when "Menlo" is
            // installed.
            if (family.size() > base.size() + 1 &&
                family.startsWith(base + QLatin1Char(' '), Qt::CaseInsensitive))
                return true;
        }
        return false;
    };
    QStringList others;
    for (const QString &family : installedMonospace) {
        if (!choices.contains(family, Qt::CaseInsensitive) && !others.contains(family, Qt::CaseInsensitive) &&
            !isWeightOf(family))
            others.append(family);
    }
    others.sort(Qt::CaseInsensitive);
    choices += others;
    if (choices.isEmpty())
        choices = preferredTerminalFamilies();
    // An empty current adds nothing, and a current that differs from a listed family only in case
    // counts as present, so it is not prepended.
    if (!current.isEmpty() && !choices.contains(current, Qt::CaseInsensitive))
        choices.prepend(current);
    return choices;
}

QStringList installedMonospaceFamilies()
{
    QStringList families;
    for (const QString &family : QFontDatabase::families()) {
        // Private families (".Foo") are the platform's own; bitmap-only families draw badly when scaled.
        if (family.startsWith(QLatin1Char('.')) || !QFontDatabase::isFixedPitch(family) ||
            !QFontDatabase::isSmoothlyScalable(family))
            continue;
        families.append(family);
    }
    return families;
}

} // namespace brivane::client
