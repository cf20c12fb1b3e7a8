#pragma once

#include <QColor>
#include <QString>

class QObject;
class QsciLexer;

namespace brivane::client {

// The language of a file from its name's extension (the text after the last "." in lower case; a name
// without a dot is all extension): "javascript", "typescript", "json", "html", "css", "markdown",
// "python", "java", "shell", "yaml", "xml", "sql" or "plaintext".
QString editorLanguage(const QString &fileName);

// The lexer for a language, nothing for plain text. Its colours suit the paper: on a dark paper the
// lexer's own colours are turned light, keeping their hue.
QsciLexer *createLexer(const QString &language, const QColor &paper, const QColor &text, QObject *parent);

} // namespace brivane::client
