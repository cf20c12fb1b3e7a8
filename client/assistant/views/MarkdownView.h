#pragma once

#include "views/MarkdownCache.h"

#include <QWidget>

class QVBoxLayout;

namespace brivane::client {

struct AssistantViewContext;

// A rendered Markdown text: rich-text stretches and framed code blocks, one under the other. A new text
// reuses the widgets of the blocks that stayed the same, so a streaming answer only touches its tail.
class MarkdownView : public QWidget
{
    Q_OBJECT
public:
    MarkdownView(const AssistantViewContext &context, bool userText, QWidget *parent = nullptr);

    void setMarkdown(const QString &markdown);
    const QString &markdown() const { return m_markdown; }

private:
    const AssistantViewContext &m_context;
    bool m_userText;
    QString m_markdown;
    QString m_styleSheet;
    RenderedMarkdown m_rendered;
    QVBoxLayout *m_column = nullptr;
    QList<QWidget *> m_blockWidgets;
};

} // namespace brivane::client
