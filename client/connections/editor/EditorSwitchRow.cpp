/*
 * Lays out a wrapping title and a description in a column beside a switch, and restyles both
 * labels each time the look changes. The title label is the switch's buddy. setTexts also sets the
 * switch's accessible name and description, so changing the texts through setTexts keeps the
 * screen-reader names matched to what is shown.
 */
#include "editor/EditorSwitchRow.h"

#include "editor/EditorStyle.h"
#include "editor/SwitchToggle.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brivane::client {

EditorSwitchRow::EditorSwitchRow(const WorkbenchLook &look, QWidget *parent)
    : QWidget(parent), m_look(look), m_title(new QLabel(this)), m_description(new QLabel(this)),
      m_toggle(new SwitchToggle(look, this))
{
    m_title->setWordWrap(true);
    m_title->setBuddy(m_toggle);
    m_description->setWordWrap(true);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // A stretch of 1 gives the text column all the spare width, so the fixed-size switch stays at
    // the right edge.
    row->addLayout(texts, 1);
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    connect(&look, &WorkbenchLook::changed, this, &EditorSwitchRow::render);
    // changed only fires on later look changes, so the first styling is applied here.
    render();
}

void EditorSwitchRow::setTexts(const QString &title, const QString &description)
{
    m_title->setText(title);
    m_description->setText(description);
    m_toggle->setAccessibleName(title);
    m_toggle->setAccessibleDescription(description);
}

void EditorSwitchRow::render()
{
    const ThemeColors &colors = m_look.colors();
    // The title is one font step below the base at weight 600. The description is two steps below
    // at the default weight of 400, in the dimmer text colour.
    restyle(m_title, editorstyle::textSheet(m_look, colors.text.color, -1, 600));
    restyle(m_description, editorstyle::textSheet(m_look, colors.textDim.color, -2));
}

} // namespace brivane::client
