#pragma once

#include <QList>
#include <QString>

namespace brivane::client {

// One piece of a rendered reply: rich text for QTextDocument, or a fenced/indented code block that the view
// frames on its own.
struct MarkdownBlock
{
    enum class Kind { Text, Code };

    Kind kind = Kind::Text;
    QString html; // Text: HTML using only the classes MarkdownStyle themes, no colours of its own
    QString code; // Code: the code without its final line feed
    QString language; // Code: the fence's first word without "language-", "terminal" when there is none

    bool operator==(const MarkdownBlock &) const = default;
};

// GitHub-flavoured Markdown (tables, strikethrough, autolinks, task lists) through cmark-gfm. Raw HTML in the
// source is shown as text, never interpreted; links keep their target only for http, https, mailto and tel.
// Code blocks at the top level become Code blocks; code nested in lists or quotes stays preformatted text.
QList<MarkdownBlock> renderMarkdown(const QString &markdown);

} // namespace brivane::client
