#pragma once

#include "model/AssistantTypes.h"
#include "views/AssistantViewContext.h"
#include "views/MarkdownCache.h"

#include <QAbstractScrollArea>
#include <QTimer>

#include <vector>

namespace brivane::client {

class MessageView;

// The scrolling list of one conversation's messages. Only the messages in and near the view have widgets;
// the others count with their last measured height (or an estimate until first shown), so a long history
// opens and scrolls at the cost of what is on screen. A message whose content changes is redrawn on the
// next frame at most, and only that message.
class ConversationView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    ConversationView(const WorkbenchLook &look, const RuntimeProfile &profile, ActionHandler actionHandler,
                     QWidget *parent = nullptr);
    ~ConversationView() override;

    // The messages to show, in order. Messages are told apart by id: new and removed ones change the list
    // at once; a changed one is redrawn with the next frame.
    void setMessages(const QList<ChatMessage> &messages);
    qsizetype messageCount() const { return qsizetype(m_rows.size()); }

    // Keeps the last message in view, now and as the list grows, until the user scrolls away from the end.
    void scrollToEnd();
    bool followsEnd() const { return m_followEnd; }
    // Brings a message into view (building its row) and returns its view; nullptr for an unknown id.
    MessageView *scrollToMessage(const QString &id);
    // The view of a message that is built now, or nullptr.
    MessageView *messageView(const QString &id) const;
    // Applies the changes waiting for the next frame now.
    void flushPendingChanges();

    void setClipboardWriter(ClipboardWriter writer) { m_context.clipboard = std::move(writer); }
    const MarkdownCache &markdownCache() const { return m_markdown; }
    int builtViewCount() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Row
    {
        ChatMessage message;
        int height = -1; // last measured height; an estimate until then
        int measuredWidth = -1; // the width `height` was measured at; -1: measure again
        bool stale = false; // the view shows an older version of the message
        MessageView *view = nullptr;
        quint64 lastPlaced = 0;
    };

    void paintBackground();
    int rowWidth() const;
    int heightOf(const Row &row) const;
    void recomputeTops();
    int totalHeight() const;
    qsizetype rowAt(int y) const;
    bool ensureMeasured(Row &row, int width);
    void arrange();
    void releaseViews();
    qsizetype nextRowToPrebuild() const;
    void prebuildOneRow();
    void dropAllViews();

    MarkdownCache m_markdown;
    AssistantViewContext m_context;
    std::vector<Row> m_rows;
    std::vector<int> m_tops;
    QTimer m_frame;
    QTimer m_prebuild;
    qsizetype m_placedFirst = 0; // the rows placed by the last arrangement
    qsizetype m_placedLast = -1;
    bool m_followEnd = true;
    bool m_arranging = false;
    quint64 m_clock = 0;
};

} // namespace brivane::client
