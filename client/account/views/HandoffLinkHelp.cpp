/*
 * Builds a framed panel that explains a missing link hand-off, shows a selectable registration
 * command, and offers a line edit whose trimmed text is emitted through linkSubmitted. All texts,
 * including the refusal note, come in through setContent; the widget itself never judges a link.
 * The submit button is enabled only while the field holds non-blank text. Both Return and the
 * button go through submit, which drops blank input.
 */
#include "views/HandoffLinkHelp.h"

#include "theme/StyleSheet.h"
#include "views/TextLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace brivane::client {

HandoffLinkHelp::HandoffLinkHelp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("handoffLinkHelp"));
    auto *panel = new QFrame(this);
    panel->setProperty(kSurfaceProperty, QStringLiteral("secondary"));

    m_title = textLabel(panel);
    m_title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    m_hint = textLabel(panel, "secondary", "small");
    m_command = textLabel(panel, nullptr, "small");
    m_command->setObjectName(QStringLiteral("handoffRegisterCommand"));
    m_command->setText(QString::fromLatin1(REGISTER_COMMAND));
    m_command->setStyleSheet(QStringLiteral("font-family: monospace;"));
    // Meant to be copied into a terminal.
    m_command->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_fieldLabel = textLabel(panel, "secondary", "small");

    m_field = new QLineEdit(panel);
    m_field->setObjectName(QStringLiteral("handoffLinkField"));
    m_field->setClearButtonEnabled(true);
    m_fieldLabel->setBuddy(m_field);
    connect(m_field, &QLineEdit::returnPressed, this, &HandoffLinkHelp::submit);
    // Whitespace-only text keeps the button disabled, the same rule submit applies before
    // emitting.
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_button->setEnabled(!text.trimmed().isEmpty()); });

    m_button = new QPushButton(panel);
    m_button->setObjectName(QStringLiteral("handoffLinkSubmit"));
    // Starts disabled because the field starts empty and textChanged has not fired yet.
    m_button->setEnabled(false);
    m_button->setCursor(Qt::PointingHandCursor);
    connect(m_button, &QPushButton::clicked, this, &HandoffLinkHelp::submit);

    m_rejected = textLabel(panel, "error", "small");
    m_rejected->setObjectName(QStringLiteral("handoffLinkRejected"));
    m_rejected->hide();

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(m_field, 1);
    row->addWidget(m_button);

    auto *inside = new QVBoxLayout(panel);
    inside->setContentsMargins(14, 12, 14, 12);
    inside->setSpacing(6);
    inside->addWidget(m_title);
    inside->addWidget(m_hint);
    inside->addWidget(m_command);
    inside->addSpacing(4);
    inside->addWidget(m_fieldLabel);
    inside->addLayout(row);
    inside->addWidget(m_rejected);

    auto *outer = new QVBoxLayout(this);
    // Only the top margin is set, separating the panel from whatever sits above it in the parent
    // layout.
    outer->setContentsMargins(0, 14, 0, 0);
    outer->addWidget(panel);
}

QSize HandoffLinkHelp::sizeHint() const
{
    QSize size = QWidget::sizeHint();
    // Widens the hint to PREFERRED_WIDTH without ever narrowing it: a natural width of 280 becomes
    // 320, while one of 400 stays 400.
    size.setWidth(std::max(size.width(), PREFERRED_WIDTH));
    return size;
}

void HandoffLinkHelp::setContent(const Content &content)
{
    m_title->setText(content.title);
    m_hint->setText(content.hint);
    m_fieldLabel->setText(content.fieldLabel);
    m_field->setAccessibleName(content.fieldLabel);
    m_button->setText(content.buttonLabel);
    m_button->setAccessibleName(content.buttonLabel);
    setAccessibleName(content.title);
    m_rejected->setText(content.rejected);
    m_rejected->setVisible(!content.rejected.isEmpty());
    // The invalid dynamic property lets the style sheet mark the field. Unpolish and polish make
    // the style re-read it, since changing a property alone does not restyle the widget.
    m_field->setProperty("invalid", !content.rejected.isEmpty());
    m_field->style()->unpolish(m_field);
    m_field->style()->polish(m_field);
}

// Empties the field, which through textChanged also disables the button; the refusal note stays
// until the next setContent.
void HandoffLinkHelp::clearLink()
{
    m_field->clear();
}

void HandoffLinkHelp::submit()
{
    // Trimming here means a link pasted with surrounding spaces or a newline is emitted bare, and
    // a blank field emits nothing.
    const QString link = m_field->text().trimmed();
    if (!link.isEmpty())
        Q_EMIT linkSubmitted(link);
}

} // namespace brivane::client
