/*
 * Turns Markdown into a list of blocks by parsing it with cmark-gfm and walking the resulting
 * tree. renderMarkdown visits the document's top-level children in order. A top-level code block
 * becomes a Code block of its own; every other child is written as HTML by HtmlWriter into one
 * buffer. That buffer is flushed as a Text block whenever a code block interrupts it, and once
 * more at the end. HtmlWriter maps each node to a tag or class that the style sheet themes,
 * escaping every literal so no source markup survives as markup.
 */
#include "views/MarkdownRenderer.h"

#include <QUrl>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <memory>

namespace brivane::client {

namespace {

QString escaped(const char *text)
{
    // A null pointer from cmark is treated as an empty text.
    return QString::fromUtf8(text ? text : "").toHtmlEscaped();
}

// Escaped text whose line breaks survive in rich text.
QString escapedLines(const char *text)
{
    QString html = escaped(text);
    // Trailing line feeds are removed first so the block does not end in a dangling break;
    // "<div>\n\n" gives "&lt;div&gt;".
    while (html.endsWith(QLatin1Char('\n')))
        html.chop(1);
    return html.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
}

QString withoutFinalLineFeed(const char *text)
{
    QString code = QString::fromUtf8(text ? text : "");
    // Only one final line feed is removed: "a\n\n" gives "a\n".
    if (code.endsWith(QLatin1Char('\n')))
        code.chop(1);
    return code;
}

QString codeLanguage(const char *info)
{
    QString language = QString::fromUtf8(info ? info : "").trimmed();
    // Example: info " language-python  title " is trimmed, cut to its first word
    // "language-python", then stripped to "python"; an empty info gives "terminal".
    language = language.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    if (language.startsWith(QLatin1String("language-")))
        language = language.mid(9);
    return language.isEmpty() ? QStringLiteral("terminal") : language;
}

// Only what the opener would open keeps its target; anything else (javascript:, data:, file:, relative
// paths) is drawn as plain text.
bool openableUrl(const char *url)
{
    // The scheme is compared lowercased, so "HTTPS:" passes; a relative path has an empty scheme
    // and fails.
    const QString scheme = QUrl(QString::fromUtf8(url ? url : "")).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto") || scheme == QLatin1String("tel");
}

bool isType(cmark_node *node, const char *typeString)
{
    const char *type = cmark_node_get_type_string(node);
    return type && qstrcmp(type, typeString) == 0;
}

bool inTightList(cmark_node *paragraph)
{
    cmark_node *item = cmark_node_parent(paragraph);
    // A paragraph counts as tight only when its direct parent is an item whose own parent list is
    // tight.
    if (!item || cmark_node_get_type(item) != CMARK_NODE_ITEM)
        return false;
    cmark_node *list = cmark_node_parent(item);
    return list && cmark_node_get_list_tight(list);
}

bool isBulletItem(cmark_node *item)
{
    cmark_node *list = cmark_node_parent(item);
    return list && cmark_node_get_list_type(list) == CMARK_BULLET_LIST;
}

class HtmlWriter
{
public:
    QString html;

    void write(cmark_node *root)
    {
        cmark_iter *iter = cmark_iter_new(root);
        cmark_event_type event;
        while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE)
            visit(cmark_iter_get_node(iter), event == CMARK_EVENT_ENTER);
        cmark_iter_free(iter);
    }

private:
    void visit(cmark_node *node, bool entering)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH:
            // In a tight list the paragraph becomes a span, so it carries no paragraph margin; in
            // a loose list it gets the smaller item margin.
            if (inTightList(node))
                html += entering ? QStringLiteral("<span class=\"item\">") : QStringLiteral("</span>");
            else if (cmark_node_parent(node) &&
                     cmark_node_get_type(cmark_node_parent(node)) == CMARK_NODE_ITEM)
                html += entering ? QStringLiteral("<p class=\"item\">") : QStringLiteral("</p>");
            else
                html += entering ? QStringLiteral("<p>") : QStringLiteral("</p>");
            return;
        case CMARK_NODE_HEADING: {
            const int level = cmark_node_get_heading_level(node);
            // Levels 1–2 map to h2, 3–4 to h3 and 5–6 to h4; "### x" gives an h3 whose title
            // follows the accent bar glyph.
            const int tag = level <= 2 ? 2 : level <= 4 ? 3 : 4;
            html += entering ? QStringLiteral("<h%1><span class=\"bar\">&#9614;</span>&nbsp;").arg(tag)
                             : QStringLiteral("</h%1>").arg(tag);
            return;
        }
        case CMARK_NODE_BLOCK_QUOTE:
            // Rich text draws no side borders; a thin accent cell beside the quote stands in for one.
            html += entering ? QStringLiteral("<table class=\"quote\" width=\"100%\" cellspacing=\"0\" "
                                              "cellpadding=\"6\"><tr><td class=\"quoteBar\" width=\"3\"></td>"
                                              "<td class=\"quoteBody\">")
                             : QStringLiteral("</td></tr></table>");
            return;
        case CMARK_NODE_LIST:
            // An ordered list keeps its first number: "3. a" gives <ol start="3">.
            if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST)
                html += entering ? QStringLiteral("<ol start=\"%1\">").arg(cmark_node_get_list_start(node))
                                 : QStringLiteral("</ol>");
            else
                html += entering ? QStringLiteral("<ul>") : QStringLiteral("</ul>");
            return;
        case CMARK_NODE_ITEM:
            if (!entering) {
                html += QStringLiteral("</li>");
                return;
            }
            html += isBulletItem(node) ? QStringLiteral("<li class=\"dot\">") : QStringLiteral("<li>");
            // A task item still has the item type, but its type string names the extension; its
            // box is drawn checked or unchecked before the text.
            if (isType(node, "tasklist"))
                html += cmark_gfm_extensions_get_tasklist_item_checked(node)
                    ? QStringLiteral("<span class=\"task\">&#9745;</span>&nbsp;")
                    : QStringLiteral("<span class=\"task\">&#9744;</span>&nbsp;");
            return;
        case CMARK_NODE_CODE_BLOCK:
            // Only code nested in lists or quotes gets here, since top-level code blocks never
            // reach the writer; it stays preformatted text.
            html += QStringLiteral("<pre class=\"code\">") + escaped(cmark_node_get_literal(node)) +
                QStringLiteral("</pre>");
            return;
        case CMARK_NODE_HTML_BLOCK:
            html += QStringLiteral("<p class=\"raw\">") + escapedLines(cmark_node_get_literal(node)) +
                QStringLiteral("</p>");
            return;
        case CMARK_NODE_THEMATIC_BREAK:
            html += QStringLiteral("<hr/>");
            return;
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE:
            // Inline HTML is escaped like text, so it shows as its literal source.
            html += escaped(cmark_node_get_literal(node));
            return;
        case CMARK_NODE_SOFTBREAK:
            // A soft break becomes a space, leaving the wrapping to the layout.
            html += QLatin1Char(' ');
            return;
        case CMARK_NODE_LINEBREAK:
            html += QStringLiteral("<br/>");
            return;
        case CMARK_NODE_CODE:
            html += QStringLiteral("<span class=\"chip\">&nbsp;") + escaped(cmark_node_get_literal(node)) +
                QStringLiteral("&nbsp;</span>");
            return;
        case CMARK_NODE_EMPH:
            html += entering ? QStringLiteral("<span class=\"em\">") : QStringLiteral("</span>");
            return;
        case CMARK_NODE_STRONG:
            html += entering ? QStringLiteral("<b>") : QStringLiteral("</b>");
            return;
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE:
            // Images are handled like links: their children, which cmark gives as the alt text,
            // are written, never the picture. Any other scheme keeps the content without a target.
            if (!openableUrl(cmark_node_get_url(node)))
                html += entering ? QStringLiteral("<span>") : QStringLiteral("</span>");
            else if (entering)
                html +=
                    QStringLiteral("<a href=\"") + escaped(cmark_node_get_url(node)) + QStringLiteral("\">");
            else
                html += QStringLiteral("</a>");
            return;
        default:
            break;
        }
        // Node types not handled above go to the extension checks; a type that none of them
        // matches writes no tag of its own.
        visitExtension(node, entering);
    }

    void visitExtension(cmark_node *node, bool entering)
    {
        if (isType(node, "strikethrough")) {
            html += entering ? QStringLiteral("<s>") : QStringLiteral("</s>");
        } else if (isType(node, "table")) {
            html += entering ? QStringLiteral("<table class=\"grid\" cellspacing=\"0\" cellpadding=\"5\">")
                             : QStringLiteral("</table>");
        } else if (isType(node, "table_header") || isType(node, "table_row")) {
            html += entering ? QStringLiteral("<tr>") : QStringLiteral("</tr>");
        } else if (isType(node, "table_cell")) {
            // Cells of the header row become th, those of body rows td.
            const bool header = isType(cmark_node_parent(node), "table_header");
            html += entering ? (header ? QStringLiteral("<th>") : QStringLiteral("<td>"))
                             : (header ? QStringLiteral("</th>") : QStringLiteral("</td>"));
        }
        // Footnotes and anything else unknown: their children still come through.
    }
};

struct ParserDeleter
{
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter
{
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};

cmark_node *parse(const QByteArray &utf8, std::unique_ptr<cmark_node, NodeDeleter> &document)
{
    // Extensions are registered before they are looked up; a name that is not found is simply left
    // out.
    cmark_gfm_core_extensions_ensure_registered();
    // No CMARK_OPT_UNSAFE: raw HTML never reaches the output as markup.
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
    for (const char *name : {"table", "strikethrough", "autolink", "tasklist"}) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    // The caller's owner frees the document; the parser is freed when parse returns.
    document.reset(cmark_parser_finish(parser.get()));
    return document.get();
}

} // namespace

QList<MarkdownBlock> renderMarkdown(const QString &markdown)
{
    std::unique_ptr<cmark_node, NodeDeleter> owner;
    cmark_node *document = parse(markdown.toUtf8(), owner);

    QList<MarkdownBlock> blocks;
    HtmlWriter text;
    // An empty buffer is skipped, so two adjacent code blocks get no empty Text block between
    // them.
    const auto flushText = [&] {
        if (!text.html.isEmpty())
            blocks.append({MarkdownBlock::Kind::Text, text.html, {}, {}});
        text.html.clear();
    };
    // Example: "intro", a fenced block, then "end" gives Text, Code, Text.
    for (cmark_node *child = cmark_node_first_child(document); child; child = cmark_node_next(child)) {
        if (cmark_node_get_type(child) == CMARK_NODE_CODE_BLOCK) {
            flushText();
            blocks.append({MarkdownBlock::Kind::Code,
                           {},
                           withoutFinalLineFeed(cmark_node_get_literal(child)),
                           codeLanguage(cmark_node_get_fence_info(child))});
        } else {
            text.write(child);
        }
    }
    flushText();
    return blocks;
}

} // namespace brivane::client
