#include "editor/EditorField.h"

#include "editor/EditorStyle.h"
#include "theme/StyleSheet.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brivane::client {

EditorField::EditorField(const WorkbenchLook &look, QWidget *input, QWidget *parent)
    : QWidget(parent), m_look(look), m_input(input), m_label(new QLabel(this)), m_badge(new QLabel(this)),
      m_error(new QLabel(this)), m_help(new QLabel(this))
{
    m_input->setParent(this);
    m_label->setBuddy(m_input);
    m_label->setWordWrap(true);
    m_badge->hide();
    m_error->setWordWrap(true);
    m_error->setObjectName(QStringLiteral("fieldError"));
    m_error->hide();
    m_help->setWordWrap(true);
    m_help->hide();

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    header->addWidget(m_label, 1);
    header->addWidget(m_badge, 0, Qt::AlignRight | Qt::AlignVCenter);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addLayout(header);
    column->addWidget(m_input);
    column->addWidget(m_error);
    column->addWidget(m_help);

    connect(&look, &WorkbenchLook::changed, this, &EditorField::render);
    render();
}

void EditorField::setLabel(const QString &text)
{
    m_label->setText(text);
    m_input->setAccessibleName(text);
}

QString EditorField::label() const
{
    return m_label->text();
}

void EditorField::setBadge(Badge badge, const QString &text)
{
    m_badgeKind = badge;
    m_badge->setText(text);
    m_badge->setVisible(badge != Badge::None && !text.isEmpty());
    render();
}

void EditorField::setHelp(const QString &text)
{
    m_help->setText(text);
    m_help->setVisible(!text.isEmpty());
}

void EditorField::setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    const bool invalid = !text.isEmpty();
    if (m_input->property(kInvalidProperty).toBool() != invalid) {
        m_input->setProperty(kInvalidProperty, invalid);
        editorstyle::repolish(m_input);
    }
    m_input->setAccessibleDescription(text);
}

QString EditorField::error() const
{
    return m_error->text();
}

void EditorField::render()
{
    const ThemeColors &colors = m_look.colors();
    restyle(m_label, editorstyle::textSheet(m_look, colors.text.color, -1, 600));
    restyle(m_error, editorstyle::textSheet(m_look, colors.red.color, -2));
    restyle(m_help, editorstyle::textSheet(m_look, colors.textDim.color, -2));
    if (m_badgeKind == Badge::Required) {
        restyle(m_badge,
                QStringLiteral("font-size: %1px; font-weight: 600; color: %2; background-color: %3;"
                               " border-radius: 4px; padding: 1px 6px;")
                    .arg(m_look.fontSize(-3))
                    .arg(colors.accent.color.name(), editorstyle::rgba(colors.accent.color, 0x26)));
    } else if (m_badgeKind == Badge::Value) {
        restyle(m_badge, editorstyle::textSheet(m_look, colors.accent.color, -1, 600));
    } else {
        restyle(m_badge, editorstyle::textSheet(m_look, colors.green.color, -2, 600));
    }
}

} // namespace brivane::client
