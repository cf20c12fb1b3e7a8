/*
 * Builds the widget for one run step. A timeline rail sits beside a column that holds a header
 * (kind, tone badge and number), followed by sections chosen from the step's fields: a tool box,
 * an action card, a summary, a raw result, the content and an error. The constructor makes every
 * choice once from its copy of the RunStep. After that, only setDetailsShown changes what is
 * shown, by toggling the collapsible details inside the tool box. The toggle button and the
 * details label are created together, so renderDetailsToggle can rely on both being there.
 */
#include "views/StepView.h"

#include "theme/FontFamilies.h"
#include "theme/ThemePalettes.h"
#include "views/ActionCard.h"
#include "views/AssistantViewContext.h"
#include "views/AssistantViewStyle.h"
#include "views/MarkdownView.h"
#include "views/StepPresentation.h"
#include "views/StepTimelineRail.h"
#include "views/StepTone.h"
#include "widgets/WorkbenchLook.h"
#include "widgets/WrappingText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brivane::client {

namespace {

// Plain text keeps its line breaks only as line separators.
QString keepingLineBreaks(QString text)
{
    // CRLF is folded to LF first, so a Windows line break becomes one separator instead of a
    // carriage return followed by a separator; "a\r\nb" ends up as "a", U+2028, "b".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

// Monospaced, wrapping label at look.fontSize(-2). It is used for tool details and raw tool
// results, and it keeps their line breaks through keepingLineBreaks.
WrappingText *preformatted(const WorkbenchLook &look, const QString &text, const QColor &color,
                           QWidget *parent)
{
    auto *label = new WrappingText(parent);
    label->setFont(monospaceFont({}, look.fontSize(-2)));
    label->setColor(color);
    label->setText(keepingLineBreaks(text));
    return label;
}

// Bare frame known only by its object name. The frame that callers give a layout and child
// widgets.
QFrame *box(const QString &name, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    return frame;
}

} // namespace

StepView::StepView(const AssistantViewContext &context, const RunStep &step, bool detailsShown,
                   QWidget *parent)
    : QWidget(parent), m_context(context), m_step(step), m_detailsShown(detailsShown)
{
    setObjectName(QStringLiteral("stepView"));
    const WorkbenchLook &look = context.look;
    const ThemeColors &colors = look.colors();
    const StepBadge badge = stepBadge(step);
    // The trailing underscore keeps the local from hiding the toneColor function called on the
    // same line.
    const QColor toneColor_ = toneColor(colors, badge.tone).color;
    const QString kind = stepKindLabel(step).resolve(look);
    // The accessible name joins the translated kind and the step number, for example "Tool #3".
    setAccessibleName(QStringLiteral("%1 #%2").arg(kind).arg(step.stepIndex));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // The rail's dot takes the badge's tone and its line takes the border colour. This view always
    // asks for the line.
    row->addWidget(new StepTimelineRail(toneColor_, colors.border.color, true, this));
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(8);
    row->addLayout(column, 1);

    // Kind, badge and number.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *kindLabel = new QLabel(kind, this);
    kindLabel->setObjectName(QStringLiteral("stepKind"));
    auto *badgeLabel = new QLabel(badge.text, this);
    badgeLabel->setObjectName(QStringLiteral("stepBadge"));
    // The badge's colour comes from the style sheet through this property, not from code; toneName
    // keeps the value in step with the rail's dot colour.
    badgeLabel->setProperty(kToneProperty, toneName(badge.tone));
    auto *index = new QLabel(QStringLiteral("#%1").arg(step.stepIndex), this);
    index->setObjectName(QStringLiteral("stepIndex"));
    header->addWidget(kindLabel);
    header->addWidget(badgeLabel);
    header->addStretch(1);
    header->addWidget(index);
    column->addLayout(header);

    // Computed up front, but read only inside the tool box branch, where it decides whether a
    // toggle and a details block exist.
    const QString detail = stepDetailText(step);
    // A tool title is the only thing that brings up the tool box; a step without one skips this
    // whole block.
    if (const std::optional<StepText> title = stepToolTitle(step)) {
        QFrame *tool = box(QStringLiteral("stepToolBox"), this);
        auto *toolColumn = new QVBoxLayout(tool);
        toolColumn->setContentsMargins(10, 8, 10, 8);
        toolColumn->setSpacing(4);
        auto *titleRow = new QHBoxLayout;
        auto *titleLabel = new QLabel(title->resolve(look), tool);
        titleLabel->setObjectName(QStringLiteral("stepToolTitle"));
        titleLabel->setWordWrap(true);
        titleRow->addWidget(titleLabel, 1);
        // With no detail text there is no toggle and no details label, so the box shows only the
        // title and the tool name.
        if (!detail.isEmpty()) {
            m_detailsToggle = new QPushButton(tool);
            m_detailsToggle->setObjectName(QStringLiteral("stepDetailsToggle"));
            m_detailsToggle->setFlat(true);
            m_detailsToggle->setCursor(Qt::PointingHandCursor);
            titleRow->addWidget(m_detailsToggle, 0, Qt::AlignTop);
        }
        toolColumn->addLayout(titleRow);
        // Dereferenced without a check: this branch expects any step with a tool title to also
        // carry a tool name.
        auto *toolName = new QLabel(*step.toolName, tool);
        toolName->setObjectName(QStringLiteral("stepToolName"));
        toolColumn->addWidget(toolName);
        if (m_detailsToggle) {
            m_details =
                preformatted(look, cutText(detail, kToolDetailLimit), colors.textSecondary.color, tool);
            m_details->setObjectName(QStringLiteral("stepDetails"));
            toolColumn->addWidget(m_details);
            // The click flips the current state through setDetailsShown, so the button text and
            // the details' visibility always change together.
            connect(m_detailsToggle, &QPushButton::clicked, this,
                    [this] { setDetailsShown(!m_detailsShown); });
            // Applies the detailsShown value passed to the constructor; with the default of false
            // the details start hidden.
            renderDetailsToggle();
        }
        column->addWidget(tool);
    }

    if (step.userActionRequired) {
        const QString approvalKey = stepApprovalKey(step);
        // An empty approval key gives the card an empty string instead of a lookup with an empty
        // key.
        column->addWidget(new ActionCard(look, step, approvalKey.isEmpty() ? QString() : look.t(approvalKey),
                                         context.actionHandler, this));
    }

    // A summary also holds back the raw tool result further down, since it stands in for that
    // result.
    const std::optional<QString> summary = stepSummary(step);
    if (summary) {
        QFrame *highlight = box(QStringLiteral("stepSummary"), this);
        auto *inner = new QVBoxLayout(highlight);
        inner->setContentsMargins(10, 8, 10, 8);
        auto *text = new WrappingText(highlight);
        text->setColor(colors.text.color);
        text->setText(*summary);
        inner->addWidget(text);
        column->addWidget(highlight);
    }

    // Steps that name a tool keep their output in the tool box. Below, the raw result, the plain
    // content and the error are skipped for them, and only a "result" step's Markdown still shows.
    const bool namesTool = step.toolName.has_value();
    // Shown only when there is no summary and the result is non-empty; it is cut to
    // kToolResultLimit.
    if (!namesTool && step.toolResult && !step.toolResult->isEmpty() && !summary) {
        WrappingText *result =
            preformatted(look, cutText(*step.toolResult, kToolResultLimit), colors.textSecondary.color, this);
        result->setObjectName(QStringLiteral("stepToolResult"));
        column->addWidget(result);
    }
    const bool hasContent = step.content && !step.content->isEmpty();
    // A "result" step renders its content as Markdown, whether or not it names a tool. Other steps
    // without a tool fall back to plain text cut at kStepContentLimit.
    if (step.stepType == QLatin1String("result") && hasContent) {
        auto *markdown = new MarkdownView(context, false, this);
        markdown->setObjectName(QStringLiteral("stepResult"));
        markdown->setMarkdown(*step.content);
        column->addWidget(markdown);
    } else if (!namesTool && hasContent) {
        auto *text = new WrappingText(this);
        text->setObjectName(QStringLiteral("stepContent"));
        text->setFont(look.font(-1));
        text->setColor(colors.textSecondary.color);
        text->setText(keepingLineBreaks(cutText(*step.content, kStepContentLimit)));
        column->addWidget(text);
    }
    if (!namesTool && step.error && !step.error->isEmpty()) {
        QFrame *errorBox = box(QStringLiteral("stepError"), this);
        auto *inner = new QVBoxLayout(errorBox);
        inner->setContentsMargins(10, 8, 10, 8);
        auto *text = new WrappingText(errorBox);
        text->setColor(colors.red.color);
        // Unlike the content and the tool output, the error text is shown in full, not cut.
        text->setText(keepingLineBreaks(*step.error));
        inner->addWidget(text);
        column->addWidget(errorBox);
    }
}

void StepView::setDetailsShown(bool shown)
{
    // Stored even when there is no toggle, so detailsShown() still reports the requested state.
    m_detailsShown = shown;
    if (m_detailsToggle)
        renderDetailsToggle();
}

// Requires both m_detailsToggle and m_details; the callers reach this only after the toggle
// exists, which guarantees the details label does too.
void StepView::renderDetailsToggle()
{
    // The button's label names the action the next click will perform: "hideDetails" while the
    // details are open, "showDetails" while they are closed.
    const QString text =
        m_context.look.t(m_detailsShown ? QStringLiteral("hideDetails") : QStringLiteral("showDetails"));
    m_detailsToggle->setText(text);
    m_detailsToggle->setAccessibleName(text);
    m_details->setVisible(m_detailsShown);
}

} // namespace brivane::client
