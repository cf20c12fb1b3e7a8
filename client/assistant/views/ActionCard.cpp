/*
 * Builds the widget for one action request of a run step: a titled, toned frame with an optional
 * read-only command box, a detail line and a row of buttons. The ActionCardLayout functions choose
 * the title, tone, detail and buttons. The card keeps a copy of the step and of the handler, and
 * each button only passes its kind to the handler together with that stored step and its request.
 * Colours come from the conversation view's shared style sheet through the tone and variant
 * properties set here. CommandBox sizes itself by laying out its text the way it will wrap.
 */
#include "views/ActionCard.h"

#include "theme/FontFamilies.h"
#include "theme/StyleSheet.h"
#include "theme/ThemePalettes.h"
#include "views/ActionCardLayout.h"
#include "views/AssistantViewStyle.h"
#include "views/StepTone.h"
#include "widgets/FlowLayout.h"
#include "widgets/WorkbenchLook.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace brivane::client {

namespace {

// The command box stops growing at kCommandMaxHeight and scrolls instead. kCommandPadding is the
// document margin on every side, so it is counted twice in each dimension when measuring.
constexpr int kCommandMaxHeight = 132;
constexpr int kCommandPadding = 6;

// The command as read-only text, as tall as its wrapped lines up to a limit, then scrolling.
class CommandBox : public QPlainTextEdit
{
public:
    CommandBox(const QString &command, const QFont &font, QWidget *parent) : QPlainTextEdit(parent)
    {
        setReadOnly(true);
        setFont(font);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // The box starts with no scroll bar. resizeEvent turns one on only when the text at the
        // real width is taller than kCommandMaxHeight, so a short command never loses width to a
        // bar.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        document()->setDocumentMargin(kCommandPadding);
        setPlainText(command);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // A fixed vertical policy with height-for-width makes the layout take the height from
        // heightForWidth rather than stretching the box.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // The height the command needs at a width, wrapped as the box wraps it, up to the box's limit: the
    // card's layout asks before the box has its final width, so the card is never laid out too short.
    int heightForWidth(int width) const override { return qMin(kCommandMaxHeight, neededHeight(width)); }
    QSize sizeHint() const override
    {
        // Before the box has any width, the hint is measured at 320 pixels.
        return {QPlainTextEdit::sizeHint().width(), heightForWidth(width() > 0 ? width() : 320)};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QPlainTextEdit::resizeEvent(event);
        setVerticalScrollBarPolicy(neededHeight(width()) > kCommandMaxHeight ? Qt::ScrollBarAsNeeded
                                                                              : Qt::ScrollBarAlwaysOff);
    }

private:
    int neededHeight(int width) const
    {
        // The width left for text is the box width less the document margin and the frame on both
        // sides and two more pixels, floored at 1. Example: a width of 320 with a frameWidth() of
        // 1 gives 320 − 12 − 2 − 2 = 304.
        const int textWidth = qMax(1, width - 2 * kCommandPadding - 2 * frameWidth() - 2);
        QTextOption option;
        // Text wraps at word boundaries but breaks inside a word longer than the line, so a long
        // token still counts its real number of lines.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        int lines = 0;
        for (const QString &paragraph : toPlainText().split(QLatin1Char('\n'))) {
            QTextLayout layout(paragraph, font());
            layout.setTextOption(option);
            layout.beginLayout();
            int paragraphLines = 0;
            // Each createLine takes as much of the paragraph as fits textWidth, so counting the
            // lines gives the wrapped line count.
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(textWidth);
                ++paragraphLines;
            }
            layout.endLayout();
            // An empty paragraph, a blank line or an empty command, still takes one line.
            lines += qMax(1, paragraphLines);
        }
        // Example: three lines at a line spacing of 16 with frameWidth() 1 give 48 + 12 + 2 + 2 =
        // 64 pixels.
        return lines * QFontMetrics(font()).lineSpacing() + 2 * kCommandPadding + 2 * frameWidth() + 2;
    }
};

// Maps a button style to the variant text the style sheet reads. Normal returns an empty string,
// and the constructor then sets no variant property at all.
const char *variantOf(ActionButton::Style style)
{
    switch (style) {
    case ActionButton::Style::Primary:
        return "primary";
    case ActionButton::Style::Quiet:
        return "ghost";
    case ActionButton::Style::Normal:
        break;
    }
    return "";
}

} // namespace

ActionCard::ActionCard(const WorkbenchLook &look, const RunStep &step, const QString &approvalLabel,
                       ActionHandler handler, QWidget *parent)
    : QFrame(parent), m_step(step), m_handler(std::move(handler))
{
    setObjectName(QStringLiteral("actionCard"));
    // A step without userActionRequired is drawn from a default ActionRequest. Its buttons still
    // do nothing, because the click handler checks the stored step's request.
    const ActionRequest request = step.userActionRequired.value_or(ActionRequest {});
    const QString tone = toneName(actionCardTone(request));
    setProperty(kToneProperty, tone);
    const QString title = actionCardTitle(request).resolve(look);
    setAccessibleName(title);
    setProperty("answered", !request.resolution.isEmpty());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);

    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("actionCardTitle"));
    heading->setWordWrap(true);
    heading->setTextFormat(Qt::PlainText);
    heading->setProperty(kToneProperty, tone);
    column->addWidget(heading);

    if (!request.command.isEmpty()) {
        // The command uses the monospace font at fontSize(-1), the same size the
        // #actionCardCommand rule gives.
        auto *command = new CommandBox(request.command, monospaceFont({}, look.fontSize(-1)), this);
        command->setObjectName(QStringLiteral("actionCardCommand"));
        command->setAccessibleName(request.command);
        column->addWidget(command);
    }

    const QString detail = actionCardDetail(approvalLabel, request);
    if (!detail.isEmpty()) {
        auto *line = new QLabel(detail, this);
        line->setObjectName(QStringLiteral("actionCardDetail"));
        line->setWordWrap(true);
        line->setTextFormat(Qt::PlainText);
        column->addWidget(line);
    }

    const QList<ActionButton> buttons = actionCardButtons(request);
    if (!buttons.isEmpty()) {
        auto *row = new FlowLayout(nullptr, 8);
        for (const ActionButton &spec : buttons) {
            auto *button = new QPushButton(look.t(spec.labelKey), this);
            // The kind goes into the object name and again into actionKind, which button()
            // searches by.
            button->setObjectName(QStringLiteral("actionCardButton_") + spec.kind);
            button->setAccessibleName(button->text());
            button->setProperty("actionKind", spec.kind);
            button->setCursor(Qt::PointingHandCursor);
            if (*variantOf(spec.style))
                button->setProperty(kVariantProperty, QString::fromLatin1(variantOf(spec.style)));
            // The kind is captured by value, and m_step is read at click time. A click with no
            // handler or no request is ignored.
            connect(button, &QPushButton::clicked, this, [this, kind = spec.kind] {
                if (m_handler && m_step.userActionRequired)
                    m_handler(m_step, *m_step.userActionRequired, kind);
            });
            row->addWidget(button);
            m_buttons.append(button);
        }
        column->addLayout(row);
    }
}

// Linear search over the buttons in creation order. Returns nullptr when the request produced no
// button of that kind.
QPushButton *ActionCard::button(const QString &kind) const
{
    for (QPushButton *button : m_buttons) {
        if (button->property("actionKind").toString() == kind)
            return button;
    }
    return nullptr;
}

} // namespace brivane::client
