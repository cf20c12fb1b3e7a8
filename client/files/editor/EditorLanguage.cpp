/*
 * Maps a file name to a language name and builds a QScintilla lexer for that language, recoloured
 * to suit the editor's paper. editorLanguage picks the name from the extension. createLexer turns
 * the name into a lexer through lexerObject, then rewrites the colour of each style the lexer
 * describes through forPaper and puts the paper behind it. "typescript" shares the JavaScript
 * lexer; "plaintext" and unknown names yield no lexer.
 */
#include "editor/EditorLanguage.h"

#include <QHash>
#include <Qsci/qscilexerbash.h>
#include <Qsci/qscilexercss.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjava.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qscilexermarkdown.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qscilexeryaml.h>

namespace brivane::client {

QString editorLanguage(const QString &fileName)
{
    static const QHash<QString, QString> byExtension {
        {QStringLiteral("js"), QStringLiteral("javascript")},
        {QStringLiteral("jsx"), QStringLiteral("javascript")},
        {QStringLiteral("ts"), QStringLiteral("typescript")},
        {QStringLiteral("tsx"), QStringLiteral("typescript")},
        {QStringLiteral("json"), QStringLiteral("json")},
        {QStringLiteral("html"), QStringLiteral("html")},
        {QStringLiteral("css"), QStringLiteral("css")},
        {QStringLiteral("md"), QStringLiteral("markdown")},
        {QStringLiteral("py"), QStringLiteral("python")},
        {QStringLiteral("java"), QStringLiteral("java")},
        {QStringLiteral("sh"), QStringLiteral("shell")},
        {QStringLiteral("bash"), QStringLiteral("shell")},
        {QStringLiteral("yml"), QStringLiteral("yaml")},
        {QStringLiteral("yaml"), QStringLiteral("yaml")},
        {QStringLiteral("xml"), QStringLiteral("xml")},
        {QStringLiteral("sql"), QStringLiteral("sql")},
    };
    // Without a dot, lastIndexOf gives -1, so mid(0) takes the whole name: "Makefile" becomes
    // "makefile" and maps to plaintext. "a.tar.gz" gives "gz", and a name ending in "." gives an
    // empty extension, which also maps to plaintext.
    const QString extension = fileName.mid(fileName.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    return byExtension.value(extension, QStringLiteral("plaintext"));
}

namespace {

QsciLexer *lexerObject(const QString &language, QObject *parent)
{
    // TypeScript has no lexer of its own here, so it is highlighted with the JavaScript lexer.
    if (language == QLatin1String("javascript") || language == QLatin1String("typescript"))
        return new QsciLexerJavaScript(parent);
    if (language == QLatin1String("json"))
        return new QsciLexerJSON(parent);
    if (language == QLatin1String("html"))
        return new QsciLexerHTML(parent);
    if (language == QLatin1String("css"))
        return new QsciLexerCSS(parent);
    if (language == QLatin1String("markdown"))
        return new QsciLexerMarkdown(parent);
    if (language == QLatin1String("python"))
        return new QsciLexerPython(parent);
    if (language == QLatin1String("java"))
        return new QsciLexerJava(parent);
    if (language == QLatin1String("shell"))
        return new QsciLexerBash(parent);
    if (language == QLatin1String("yaml"))
        return new QsciLexerYAML(parent);
    if (language == QLatin1String("xml"))
        return new QsciLexerXML(parent);
    if (language == QLatin1String("sql"))
        return new QsciLexerSQL(parent);
    // Returns null for "plaintext" and for any unlisted name; createLexer passes that null on.
    return nullptr;
}

QColor forPaper(QColor colour, const QColor &paper, const QColor &text)
{
    // Pure black is replaced by the caller's text colour, so that it stays readable on either
    // paper.
    if (colour == Qt::black)
        return text;
    // On a light paper (lightness 0.5 or more), the lexer's colours are kept as they are.
    if (paper.lightnessF() >= 0.5)
        return colour;
    // Mirror the lightness so that dark lexer colours read on a dark paper.
    float h, s, l, a;
    colour.getHslF(&h, &s, &l, &a);
    // Saturation drops by 15%, and lightness becomes 1 − 0.7·l, clamped to [0.55, 0.85]. For
    // example, l = 0.3 gives 0.79, l = 0.1 gives 0.93 and is clamped to 0.85, and l = 0.8 gives
    // 0.44 and is raised to 0.55.
    return QColor::fromHslF(h, std::min(1.0f, s * 0.85f), std::clamp(1.0f - l * 0.7f, 0.55f, 0.85f), a);
}

} // namespace

QsciLexer *createLexer(const QString &language, const QColor &paper, const QColor &text, QObject *parent)
{
    QsciLexer *lexer = lexerObject(language, parent);
    if (!lexer)
        return nullptr;
    // Styles 0 to 127 are scanned; a style with an empty description is skipped and keeps the
    // lexer's own settings.
    for (int style = 0; style < 128; ++style) {
        if (lexer->description(style).isEmpty())
            continue;
        lexer->setColor(forPaper(lexer->defaultColor(style), paper, text), style);
        lexer->setPaper(paper, style);
        lexer->setEolFill(false, style);
    }
    // The defaults cover the styles the loop skipped.
    lexer->setDefaultPaper(paper);
    lexer->setDefaultColor(text);
    return lexer;
}

} // namespace brivane::client
