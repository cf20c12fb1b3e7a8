/*
 * Builds the monospace family list for terminal and editor text and renders it either as a QFont
 * or as a style-sheet font-family value.
 */
#include "theme/FontFamilies.h"

namespace brivane::client {

namespace {

const QString kGenericMonospace = QStringLiteral("monospace");

QString quoted(QString family)
{
    // Backslashes are escaped before quotes so the backslashes added for quotes are not doubled
    // again: My'Font becomes 'My\'Font'.
    family.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    family.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + family + QLatin1Char('\'');
}

} // namespace

QStringList monospaceFamilies(const QString &family)
{
    QStringList families;
    if (!family.trimmed().isEmpty())
        families.append(family);
    families << QStringLiteral("JetBrains Mono") << QStringLiteral("Fira Code") << QStringLiteral("Consolas")
             << kGenericMonospace;
    // Keeps the first occurrence, so choosing "Fira Code" moves it to the front instead of listing
    // it twice.
    families.removeDuplicates();
    return families;
}

QFont monospaceFont(const QString &family, int pixelSize)
{
    QFont font;
    font.setFamilies(monospaceFamilies(family));
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setFixedPitch(true);
    // Zero or a negative size keeps QFont's default size.
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    return font;
}

QString cssFontFamily(const QString &family)
{
    QStringList parts;
    for (const QString &name : monospaceFamilies(family)) {
        // The generic keyword must stay unquoted to mean the generic family in CSS; Consolas has
        // no space and needs no quotes.
        const bool bareName = name == QLatin1String("Consolas") || name == kGenericMonospace;
        parts.append(bareName ? name : quoted(name));
    }
    return parts.join(QLatin1String(", "));
}

} // namespace brivane::client
