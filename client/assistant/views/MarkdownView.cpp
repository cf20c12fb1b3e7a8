/*
 * Turns a Markdown string into a column of widgets, one per rendered block: a CodeBlock for each
 * code block and a MarkdownText for each text block, all sharing one style sheet built in the
 * constructor. Rendering goes through the context's markdown cache. setMarkdown compares the new
 * block list with the previous one and keeps the widgets at the front that still match.
 */
#include "views/MarkdownView.h"

#include "views/AssistantViewContext.h"
#include "views/CodeBlock.h"
#include "views/MarkdownStyle.h"
#include "views/MarkdownText.h"
#include "widgets/WorkbenchLook.h"

#include <QVBoxLayout>

namespace brivane::client {

MarkdownView::MarkdownView(const AssistantViewContext &context, bool userText, QWidget *parent)
    : QWidget(parent), m_context(context), m_userText(userText)
{
    setObjectName(QStringLiteral("markdownView"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    m_styleSheet = markdownStyleSheet(context.look.colors(), userText, context.look.fontSize(0));
}

void MarkdownView::setMarkdown(const QString &markdown)
{
    // Same text with a rendering already held means the widgets are current.
    if (markdown == m_markdown && m_rendered)
        return;
    m_markdown = markdown;
    const RenderedMarkdown previous = m_rendered;
    m_rendered = m_context.markdown.rendered(markdown);
    const QList<MarkdownBlock> &blocks = *m_rendered;

    // Keep the leading widgets whose blocks did not change; a text block may take the new HTML in place.
    qsizetype kept = 0;
    // Example: before [Text A, Code B, Text C], now [Text A, Code B, Text C2]: A and B are equal,
    // C takes C2 in place, kept is 3 and nothing is rebuilt. Now [Text A, Code B2]: the code
    // blocks differ and are not both text, so kept stops at 1 and the widgets for B and C are
    // rebuilt.
    while (previous && kept < blocks.size() && kept < previous->size() && kept < m_blockWidgets.size()) {
        const MarkdownBlock &before = previous->at(kept);
        const MarkdownBlock &now = blocks.at(kept);
        if (before == now) {
            ++kept;
            continue;
        }
        if (before.kind == MarkdownBlock::Kind::Text && now.kind == MarkdownBlock::Kind::Text) {
            // Widgets are created in block order, so the widget at a text block's index is a
            // MarkdownText, which is what makes this cast hold. The loop stops after one in-place
            // update.
            static_cast<MarkdownText *>(m_blockWidgets.at(kept))->setContent(m_styleSheet, now.html);
            ++kept;
        }
        break;
    }
    while (m_blockWidgets.size() > kept)
        delete m_blockWidgets.takeLast();

    for (qsizetype i = kept; i < blocks.size(); ++i) {
        const MarkdownBlock &block = blocks.at(i);
        QWidget *widget = nullptr;
        if (block.kind == MarkdownBlock::Kind::Code) {
            widget = new CodeBlock(m_context.look, block.code, block.language, m_context.clipboard, this);
        } else {
            auto *text = new MarkdownText(m_context.profile, this);
            // User text asks only for the width of its longest line, so a short user message gets
            // a narrow bubble.
            text->setShrinkToFit(m_userText);
            text->setContent(m_styleSheet, block.html);
            widget = text;
        }
        m_column->addWidget(widget);
        m_blockWidgets.append(widget);
    }
}

} // namespace brivane::client
