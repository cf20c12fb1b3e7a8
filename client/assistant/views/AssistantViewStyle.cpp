/*
 * Builds the conversation view's style sheet from the current theme colours and font sizes. A
 * fixed template names colours and sizes with @-placeholders, which are replaced from a table
 * filled from the WorkbenchLook. Rules for each tone are then appended, chosen by the tone
 * property the cards and step badges carry. ConversationView sets the result on itself and sets it
 * again when the look changes.
 */
#include "views/AssistantViewStyle.h"

#include "theme/FontFamilies.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QHash>

namespace brivane::client {

namespace {

// Writes the colour with its alpha (#AARRGGBB), so translucent fills keep their transparency in
// the sheet. Opaque entries below use name() without alpha.
QString argb(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

QString toneRules(const ThemeColors &colors)
{
    // Each tone name is paired with its theme colour, and the dim tone draws with textDim.
    const std::pair<const char *, const ThemeColor *> tones[] = {
        {"red", &colors.red},     {"accent", &colors.accent}, {"yellow", &colors.yellow},
        {"green", &colors.green}, {"dim", &colors.textDim},
    };
    QString rules;
    for (const auto &[name, tone] : tones) {
        const QString value = QString::fromLatin1(name);
        // Each tone gets three rules: the card's fill and border, the card title's text colour,
        // and the step badge's text and fill. Fills and borders are translucent versions of the
        // tone, while %4, used twice, gives the title and the badge the same opaque tone colour.
        rules += QStringLiteral("#actionCard[tone=\"%1\"] { background: %2; border: 1px solid %3; }"
                                "#actionCardTitle[tone=\"%1\"] { color: %4; }"
                                "#stepBadge[tone=\"%1\"] { color: %4; background: %5; }")
                     .arg(value, argb(tone->withOpacity(0x14)), argb(tone->withOpacity(0x66)),
                          tone->color.name(), argb(tone->withOpacity(0x26)));
    }
    return rules;
}

} // namespace

QString assistantViewStyleSheet(const WorkbenchLook &look)
{
    const ThemeColors &c = look.colors();
    // @mono is filled with what cssFontFamily returns for an empty argument, the same empty
    // argument monospaceFont gets in ActionCard and CodeBlock.
    const QString mono = cssFontFamily({});
    // Each placeholder maps to finished CSS text. Font sizes are written in pixels, so a
    // fontSize(-1) of 12 becomes "12px".
    QHash<QString, QString> values = {
        {QStringLiteral("@bgPrimary"), c.bgPrimary.color.name()},
        {QStringLiteral("@bgSecondary"), c.bgSecondary.color.name()},
        {QStringLiteral("@bgTertiary"), c.bgTertiary.color.name()},
        {QStringLiteral("@border"), c.border.color.name()},
        {QStringLiteral("@textSecondary"), c.textSecondary.color.name()},
        {QStringLiteral("@textDim"), c.textDim.color.name()},
        {QStringLiteral("@text"), c.text.color.name()},
        {QStringLiteral("@accentSoft"), c.accentSoft.qss()},
        {QStringLiteral("@accentEdge"), argb(c.accent.withOpacity(0x66))},
        {QStringLiteral("@userFill"), argb(c.accent.withOpacity(0x26))},
        {QStringLiteral("@userEdge"), argb(c.accent.withOpacity(0x55))},
        {QStringLiteral("@accent"), c.accent.color.name()},
        {QStringLiteral("@greenFill"), argb(c.green.withOpacity(0x1c))},
        {QStringLiteral("@greenEdge"), argb(c.green.withOpacity(0x66))},
        {QStringLiteral("@redFill"), argb(c.red.withOpacity(0x18))},
        {QStringLiteral("@redEdge"), argb(c.red.withOpacity(0x66))},
        {QStringLiteral("@red"), c.red.color.name()},
        {QStringLiteral("@mono"), mono},
        {QStringLiteral("@size0"), QStringLiteral("%1px").arg(look.fontSize(0))},
        {QStringLiteral("@size-1"), QStringLiteral("%1px").arg(look.fontSize(-1))},
        {QStringLiteral("@size-2"), QStringLiteral("%1px").arg(look.fontSize(-2))},
        {QStringLiteral("@size-3"), QStringLiteral("%1px").arg(look.fontSize(-3))},
    };
    // Every @name used in this template must be a key of values, or it stays in the sheet as
    // literal text.
    QString sheet = QStringLiteral(R"(
#conversationView { border: none; }
#markdownText { background: transparent; border: none; padding: 0px; margin: 0px; }
#codeBlock { background: @bgPrimary; border: 1px solid @border; border-radius: 8px; }
#codeBlockHeader { background: @bgTertiary; border-bottom: 1px solid @border;
  border-top-left-radius: 8px; border-top-right-radius: 8px; }
#codeBlockLanguage { color: @textSecondary; font-family: @mono; font-size: @size-2; }
#codeBlockTag { color: @accent; background: @accentSoft; border-radius: 4px; padding: 1px 6px;
  font-size: @size-3; font-weight: 650; }
#codeBlockCopy { color: @textSecondary; font-size: @size-2; padding: 2px 8px; min-height: 0px; }
#codeBlockText { background: transparent; color: @text; font-family: @mono; font-size: @size-1;
  border: none; padding: 0px; }
#actionCard { border-radius: 10px; }
#actionCardTitle { font-weight: 650; font-size: @size0; }
#actionCardCommand { background: @bgPrimary; color: @text; border: 1px solid @border; border-radius: 6px;
  padding: 0px; font-family: @mono; font-size: @size-1; }
#actionCardDetail { color: @textSecondary; font-size: @size-1; }
#stepKind { color: @text; font-size: @size-1; font-weight: 600; }
#stepBadge { border-radius: 8px; padding: 1px 8px; font-size: @size-3; font-weight: 600; }
#stepIndex { color: @textDim; font-size: @size-2; }
#stepToolBox { background: @bgTertiary; border: 1px solid @border; border-radius: 8px; }
#stepToolTitle { color: @text; font-size: @size0; font-weight: 600; }
#stepToolName { color: @textDim; font-family: @mono; font-size: @size-2; }
#stepDetailsToggle { color: @accent; font-size: @size-2; padding: 2px 6px; min-height: 0px; }
#stepSummary { background: @greenFill; border: 1px solid @greenEdge; border-radius: 8px; }
#stepError { background: @redFill; border: 1px solid @redEdge; border-radius: 8px; }
#stepCard { background: @bgSecondary; border: 1px solid @border; border-radius: 12px; }
#messageRole { color: @text; font-size: @size-1; font-weight: 600; }
#messageTag { color: @accent; border: 1px solid @accentEdge; border-radius: 4px; padding: 0px 5px;
  font-size: @size-3; font-weight: 650; }
#messageBubble { background: @bgSecondary; border: 1px solid @border; border-radius: 12px; }
#messageBubble[user="true"] { background: @userFill; border: 1px solid @userEdge; }
#messageTime, #messageImageCaption { color: @textDim; font-size: @size-3; }
)");
    // Longest names first, so that "@textSecondary" is not read as "@text" followed by "Secondary".
    QStringList names = values.keys();
    // Names of equal length sort in no set order, which does not matter, since two different names
    // of the same length cannot be prefixes of each other.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &name : names)
        sheet.replace(name, values.value(name));
    // Tone rules are appended after the replacement because they already hold finished colours.
    // Their [tone] selectors are more specific than the plain #actionCard and #actionCardTitle
    // rules above.
    return sheet + toneRules(c);
}

} // namespace brivane::client
