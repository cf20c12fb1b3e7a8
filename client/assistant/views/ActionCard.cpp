#include "views/ActionCard.h"

#include "theme/FontFamilies.h"
#include "theme/StyleSheet.h"
#include "theme/ThemePalettes.h"
#include "views/ActionCardLayout.h"
#include "views/AssistantViewStyle.h"
#include "views/StepTone.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

namespace brivane::client {

namespace {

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
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        document()->setDocumentMargin(kCommandPadding);
        setPlainText(command);
        fitHeight(1 + int(command.count(QLatin1Char('\n'))));
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QPlainTextEdit::resizeEvent(event);
        // The plain-text layout counts wrapped lines once it knows the width.
        int lines = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
        fitHeight(lines);
    }

private:
    void fitHeight(int lines)
    {
        ensurePolished();
        const int needed =
            lines * QFontMetrics(font()).lineSpacing() + 2 * kCommandPadding + 2 * frameWidth() + 2;
        setVerticalScrollBarPolicy(needed > kCommandMaxHeight ? Qt::ScrollBarAsNeeded
                                                              : Qt::ScrollBarAlwaysOff);
        setFixedHeight(qMin(kCommandMaxHeight, needed));
    }
};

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
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        for (const ActionButton &spec : buttons) {
            auto *button = new QPushButton(look.t(spec.labelKey), this);
            button->setObjectName(QStringLiteral("actionCardButton_") + spec.kind);
            button->setAccessibleName(button->text());
            button->setProperty("actionKind", spec.kind);
            button->setCursor(Qt::PointingHandCursor);
            if (*variantOf(spec.style))
                button->setProperty(kVariantProperty, QString::fromLatin1(variantOf(spec.style)));
            connect(button, &QPushButton::clicked, this, [this, kind = spec.kind] {
                if (m_handler && m_step.userActionRequired)
                    m_handler(m_step, *m_step.userActionRequired, kind);
            });
            row->addWidget(button);
            m_buttons.append(button);
        }
        row->addStretch(1);
        column->addLayout(row);
    }
}

QPushButton *ActionCard::button(const QString &kind) const
{
    for (QPushButton *button : m_buttons) {
        if (button->property("actionKind").toString() == kind)
            return button;
    }
    return nullptr;
}

} // namespace brivane::client
