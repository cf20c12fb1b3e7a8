/*
 * Builds and updates one chat message as a vertical column: the header at index 0, then the body,
 * the attachment row and the footer. buildBody inserts at index 1 while the other parts append,
 * which keeps the body under the header whenever it is rebuilt. setMessage compares the new
 * message with the held one and rebuilds only the body, steps, text or attachments that differ,
 * then refreshes the footer and reapplies the stored row width. Copy feedback state drives the
 * copy button's icon and tooltip through renderCopyButton.
 */
#include "views/MessageView.h"

#include "theme/ThemePalettes.h"
#include "views/AssistantViewContext.h"
#include "views/CopyIconButton.h"
#include "views/MarkdownView.h"
#include "views/MessageAvatar.h"
#include "views/MessageFormat.h"
#include "views/StepView.h"
#include "views/ThinkingDots.h"
#include "widgets/WorkbenchLook.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brivane::client {

namespace {

// Share of the row width a user bubble may take; a 500-pixel row caps it at 410.
constexpr qreal kUserBubbleShare = 0.82;
constexpr int kImageWidth = 220;
constexpr int kImageHeight = 160;

// Decodes everything after the first comma of a data URL as base64 and scales it to fit 220 by 160
// with its aspect ratio: a 440 by 200 image becomes 220 by 100. Any other URL, or bytes Qt cannot
// load, give a null pixmap and the label shows no picture.
QPixmap imageOf(const ImageAttachment &attachment)
{
    const qsizetype comma = attachment.dataUrl.indexOf(QLatin1Char(','));
    if (!attachment.dataUrl.startsWith(QLatin1String("data:")) || comma < 0)
        return {};
    const QByteArray data = QByteArray::fromBase64(attachment.dataUrl.mid(comma + 1).toLatin1());
    QPixmap pixmap;
    pixmap.loadFromData(data);
    if (pixmap.isNull())
        return {};
    return pixmap.scaled(kImageWidth, kImageHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

MessageView::MessageView(const AssistantViewContext &context, const ChatMessage &message, QWidget *parent)
    : QWidget(parent), m_context(context), m_message(message)
{
    setObjectName(QStringLiteral("message:") + message.id);
    setProperty("messageId", message.id);
    setProperty("messageRole", message.role);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    buildHeader();
    buildBody();
    buildAttachments();
    buildFooter();
    // Each change of the copy feedback state redraws the button's icon and tooltip.
    connect(&m_feedback, &CopyFeedback::changed, this, &MessageView::renderCopyButton);
}

bool MessageView::isUser() const
{
    return m_message.role == QLatin1String("user");
}

bool MessageView::showsThinking(const ChatMessage &message) const
{
    // An answer still without text, steps or images shows the thinking indicator in its bubble.
    return message.role == QLatin1String("assistant") && message.content.isEmpty() &&
        message.steps.isEmpty() && message.attachments.isEmpty();
}

void MessageView::setMessage(const ChatMessage &message)
{
    if (message == m_message)
        return;
    // The old message is kept to compare each part against the new one.
    const ChatMessage before = std::exchange(m_message, message);
    if (before.role != message.role) {
        // A message that changes its role is another message: draw it anew.
        while (QLayoutItem *item = m_column->takeAt(0)) {
            if (item->widget())
                delete item->widget();
            delete item;
        }
        m_body = m_bubble = m_stepCard = nullptr;
        m_steps.clear();
        m_text = nullptr;
        m_thinking = nullptr;
        m_attachments = nullptr;
        setProperty("messageRole", message.role);
        buildHeader();
        buildBody();
        buildAttachments();
        buildFooter();
        return;
    }
    // The body's widget tree depends on whether there are steps (card) or not (bubble) and whether
    // the thinking dots show; if either flips the body is replaced, otherwise only its contents
    // are refreshed.
    const bool bodyShape =
        before.steps.isEmpty() == message.steps.isEmpty() && showsThinking(before) == showsThinking(message);
    if (!bodyShape) {
        const int at = m_column->indexOf(m_body);
        delete m_body;
        m_body = m_bubble = m_stepCard = nullptr;
        m_steps.clear();
        m_text = nullptr;
        m_thinking = nullptr;
        buildBody();
        // buildBody inserts at index 1; moving it to the old body's index keeps its place.
        m_column->removeWidget(m_body);
        m_column->insertWidget(at, m_body);
    } else if (!message.steps.isEmpty()) {
        updateSteps();
    } else if (m_text) {
        m_text->setMarkdown(message.content);
    }
    if (before.attachments != message.attachments) {
        const int at = m_column->indexOf(m_attachments);
        delete m_attachments;
        buildAttachments();
        // buildAttachments appends after the footer, so the row is moved back to the old index,
        // before the footer.
        m_column->removeWidget(m_attachments);
        m_column->insertWidget(at, m_attachments);
    }
    renderFooter();
    // A rebuilt bubble has no maximum width yet, so the stored row width is applied again.
    setRowWidth(m_rowWidth);
}

void MessageView::buildHeader()
{
    const WorkbenchLook &look = m_context.look;
    const ThemeColors &colors = look.colors();
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("messageHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *role =
        new QLabel(look.t(isUser() ? QStringLiteral("userRole") : QStringLiteral("aiAssistantRole")), header);
    role->setObjectName(QStringLiteral("messageRole"));
    // The user's header is right-aligned with the avatar last; the assistant's is left-aligned
    // with avatar, role and tag.
    if (isUser()) {
        row->addStretch(1);
        row->addWidget(role);
        row->addWidget(
            new MessageAvatar(Glyph::User, colors.bgTertiary.color, colors.textSecondary.color, header));
    } else {
        row->addWidget(
            new MessageAvatar(Glyph::Sparkles, colors.accentSoft.color, colors.accent.color, header));
        row->addWidget(role);
        auto *tag = new QLabel(QStringLiteral("RUNBOOK"), header);
        tag->setObjectName(QStringLiteral("messageTag"));
        row->addWidget(tag);
        row->addStretch(1);
    }
    m_column->addWidget(header);
}

void MessageView::buildBody()
{
    const WorkbenchLook &look = m_context.look;
    const ThemeColors &colors = look.colors();
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("messageBody"));
    auto *row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    if (!m_message.steps.isEmpty()) {
        auto *holder = new QWidget(m_body);
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        m_stepCard = new QFrame(holder);
        m_stepCard->setObjectName(QStringLiteral("stepCard"));
        m_stepColumn = new QVBoxLayout(m_stepCard);
        m_stepColumn->setContentsMargins(12, 12, 14, 2);
        m_stepColumn->setSpacing(0);
        column->addWidget(m_stepCard);
        // m_text must exist before updateSteps runs, because updateSteps ends by setting its text
        // and visibility.
        m_text = new MarkdownView(m_context, false, holder);
        column->addWidget(m_text);
        row->addWidget(holder, 1);
        updateSteps();
        m_column->insertWidget(1, m_body);
        return;
    }

    m_bubble = new QFrame(m_body);
    m_bubble->setObjectName(QStringLiteral("messageBubble"));
    m_bubble->setProperty("user", isUser());
    auto *inside = new QVBoxLayout(m_bubble);
    inside->setContentsMargins(14, 10, 14, 10);
    if (showsThinking(m_message)) {
        m_thinking = new ThinkingDots(look.t(QStringLiteral("thinkingEllipsis")), colors.accent.color,
                                      colors.textSecondary.color, m_bubble);
        inside->addWidget(m_thinking);
    } else {
        m_text = new MarkdownView(m_context, isUser(), m_bubble);
        m_text->setMarkdown(m_message.content);
        inside->addWidget(m_text);
    }
    // A stretch before the user bubble pushes it right; an assistant bubble takes the full row.
    if (isUser()) {
        row->addStretch(1);
        row->addWidget(m_bubble);
    } else {
        row->addWidget(m_bubble, 1);
    }
    m_column->insertWidget(1, m_body);
}

// Keeps the views of the steps that did not change (and their open details); replaces the others.
void MessageView::updateSteps()
{
    const QList<RunStep> &steps = m_message.steps;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (i < m_steps.size() && m_steps.at(i)->step() == steps.at(i))
            continue;
        // A replaced view inherits whether the old view at that index had its details open, so a
        // step that updates while being read stays expanded.
        const bool shown = i < m_steps.size() && m_steps.at(i)->detailsShown();
        auto *view = new StepView(m_context, steps.at(i), shown, m_stepCard);
        if (i < m_steps.size()) {
            // replaceWidget hands back the layout item that held the old view; the item is
            // deleted, then the old widget.
            delete m_stepColumn->replaceWidget(m_steps.at(i), view);
            delete m_steps.at(i);
            m_steps[i] = view;
        } else {
            m_stepColumn->addWidget(view);
            m_steps.append(view);
        }
    }
    while (m_steps.size() > steps.size())
        delete m_steps.takeLast();
    const bool below = showsContentBelowSteps(m_message);
    // The text view is emptied as well as hidden when its content only repeats the last result
    // step.
    m_text->setMarkdown(below ? m_message.content : QString());
    m_text->setVisible(below);
}

void MessageView::buildAttachments()
{
    m_attachments = new QWidget(this);
    m_attachments->setObjectName(QStringLiteral("messageAttachments"));
    auto *row = new QHBoxLayout(m_attachments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The stretch goes before the tiles for the user and after them for the assistant, aligning
    // images to the speaker's side.
    if (isUser())
        row->addStretch(1);
    for (const ImageAttachment &attachment : m_message.attachments) {
        auto *tile = new QWidget(m_attachments);
        tile->setObjectName(QStringLiteral("messageImage"));
        tile->setAccessibleName(attachment.name);
        auto *column = new QVBoxLayout(tile);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto *picture = new QLabel(tile);
        picture->setPixmap(imageOf(attachment));
        picture->setAccessibleName(attachment.name);
        auto *caption = new QLabel(
            QStringLiteral("%1 · %2").arg(attachment.name, formatAttachmentSize(attachment.size)), tile);
        caption->setObjectName(QStringLiteral("messageImageCaption"));
        column->addWidget(picture);
        column->addWidget(caption);
        row->addWidget(tile);
    }
    if (!isUser())
        row->addStretch(1);
    // An empty row stays in the column, hidden, so setMessage can find its index later.
    m_attachments->setVisible(!m_message.attachments.isEmpty());
    m_column->addWidget(m_attachments);
}

void MessageView::buildFooter()
{
    const WorkbenchLook &look = m_context.look;
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("messageFooter"));
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_time = new QLabel(footer);
    m_time->setObjectName(QStringLiteral("messageTime"));
    m_copy = new CopyIconButton(look, footer);
    m_copy->setObjectName(QStringLiteral("messageCopy"));
    connect(m_copy, &CopyIconButton::clicked, this,
            [this] { m_feedback.copy(m_context.clipboard, m_message.content); });
    if (isUser()) {
        row->addStretch(1);
        row->addWidget(m_copy);
        row->addWidget(m_time);
    } else {
        row->addWidget(m_time);
        row->addWidget(m_copy);
        row->addStretch(1);
    }
    m_column->addWidget(footer);
    // Called last, once m_time and m_copy exist.
    renderFooter();
}

void MessageView::renderFooter()
{
    const QString time = formatMessageTime(m_message.timestamp, m_context.look.language());
    m_time->setText(time);
    // Screen readers and UI tests name a row by who wrote it and when.
    setAccessibleName(
        m_context.look.t(isUser() ? QStringLiteral("userRole") : QStringLiteral("aiAssistantRole")) +
        QLatin1Char(' ') + time);
    // A message with no content has nothing to copy, so the button is hidden.
    m_copy->setVisible(!m_message.content.isEmpty());
    renderCopyButton();
}

void MessageView::renderCopyButton()
{
    const CopyFeedback::State state = m_feedback.state();
    // Copied and failed states each get their own tip; any other state shows the plain copy label.
    const QString tip =
        m_context.look.t(state == CopyFeedback::State::Copied       ? QStringLiteral("copied")
                             : state == CopyFeedback::State::Failed ? QStringLiteral("copyFailed")
                                                                    : QStringLiteral("copyMessage"));
    m_copy->setDone(state == CopyFeedback::State::Copied);
    m_copy->setToolTip(tip);
    m_copy->setAccessibleName(tip);
}

void MessageView::setRowWidth(int width)
{
    m_rowWidth = width;
    // Only a user bubble is capped; a width of zero or less leaves the cap unchanged.
    if (m_bubble && isUser() && width > 0)
        m_bubble->setMaximumWidth(int(width * kUserBubbleShare));
}

void MessageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Follows the widget's own width so the cap tracks resizes without any caller.
    if (width() != m_rowWidth)
        setRowWidth(width());
}

} // namespace brivane::client
