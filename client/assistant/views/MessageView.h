#pragma once

#include "model/AssistantTypes.h"
#include "views/TextCopy.h"

#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace brivane::client {

struct AssistantViewContext;
class CopyIconButton;
class MarkdownView;
class StepView;
class ThinkingDots;

// One message of a conversation: the header with avatar and role, the run's steps in a card or the text in
// a bubble (the thinking indicator while an answer has nothing yet), the user's pasted images, and the
// footer with the time and a copy button. A new version of the message redraws only what changed.
class MessageView : public QWidget
{
    Q_OBJECT
public:
    MessageView(const AssistantViewContext &context, const ChatMessage &message, QWidget *parent = nullptr);

    void setMessage(const ChatMessage &message);
    const ChatMessage &message() const { return m_message; }

    // Fits the row to a width before it is measured or shown: the user's bubble takes at most 82% of it.
    void setRowWidth(int width);

    CopyIconButton *copyButton() const { return m_copy; }
    QList<StepView *> stepViews() const { return m_steps; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool isUser() const;
    bool showsThinking(const ChatMessage &message) const;
    void buildHeader();
    void buildBody();
    void updateSteps();
    void buildAttachments();
    void buildFooter();
    void renderFooter();
    void renderCopyButton();

    const AssistantViewContext &m_context;
    ChatMessage m_message;
    CopyFeedback m_feedback;
    int m_rowWidth = 0;

    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
    QFrame *m_bubble = nullptr;
    QFrame *m_stepCard = nullptr;
    QVBoxLayout *m_stepColumn = nullptr;
    QList<StepView *> m_steps;
    MarkdownView *m_text = nullptr; // the bubble's text, or the content below the steps
    ThinkingDots *m_thinking = nullptr;
    QWidget *m_attachments = nullptr;
    QLabel *m_time = nullptr;
    CopyIconButton *m_copy = nullptr;
};

} // namespace brivane::client
