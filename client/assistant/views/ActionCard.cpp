#include "views/ActionCard.h"

#include "theme/FontFamilies.h"
#include "theme/StyleSheet.h"
#include "theme/ThemePalettes.h"
#include "views/ActionCardLayout.h"
#include "views/StepTone.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brivane::client {

namespace {

constexpr int kCommandMaxHeight = 132;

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
    const ActionRequest request = step.userActionRequired.value_or(ActionRequest{});
    const ThemeColors &colors = look.colors();
    const ThemeColor &tone = toneColor(colors, actionCardTone(request));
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
    column->addWidget(heading);

    if (!request.command.isEmpty()) {
        auto *command = new QPlainTextEdit(this);
        command->setObjectName(QStringLiteral("actionCardCommand"));
        command->setAccessibleName(request.command);
        command->setReadOnly(true);
        command->setPlainText(request.command);
        command->setFont(monospaceFont({}, look.fontSize(-1)));
        command->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        const QFontMetrics metrics(command->font());
        const int lines = int(request.command.count(QLatin1Char('\n'))) + 1;
        command->setFixedHeight(qMin(kCommandMaxHeight, lines * metrics.lineSpacing() + 20));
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

    setStyleSheet(QStringLiteral("#actionCard { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                 "#actionCardTitle { color: %3; font-weight: 650; font-size: %4px; }"
                                 "#actionCardCommand { background: %5; color: %6; border: 1px solid %7;"
                                 " border-radius: 6px; padding: 4px; }"
                                 "#actionCardDetail { color: %8; font-size: %9px; }")
                      .arg(tone.withOpacity(0x14).name(QColor::HexArgb), tone.withOpacity(0x66).name(QColor::HexArgb),
                           tone.color.name())
                      .arg(look.fontSize(0))
                      .arg(colors.bgPrimary.color.name(), colors.text.color.name(), colors.border.color.name(),
                           colors.textSecondary.color.name())
                      .arg(look.fontSize(-1)));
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
