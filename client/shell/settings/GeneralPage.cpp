/*
 * Builds the language page: a heading, a label and a combo box whose items carry language codes as
 * data. Picking an item writes its code into the shared PendingSettings and emits edited. render
 * refreshes the texts in the interface language and reselects the item that matches the pending
 * language.
 */
#include "settings/GeneralPage.h"

#include "settings/PendingSettings.h"
#include "settings/SettingsStyle.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace brivane::client {

GeneralPage::GeneralPage(const WorkbenchLook &look, PendingSettings &pending, QWidget *parent)
    : QWidget(parent), m_look(look), m_pending(pending),
      m_heading(settingsstyle::heading(QStringLiteral("generalHeading"), this)), m_label(new QLabel(this)),
      m_choice(new QComboBox(this))
{
    setObjectName(QStringLiteral("generalPage"));
    m_choice->setObjectName(QStringLiteral("languageChoice"));
    // The item texts stay empty here and are filled in by render, so they follow language changes.
    // The data holds the code that is stored.
    m_choice->addItem(QString(), QStringLiteral("zh-CN"));
    m_choice->addItem(QString(), QStringLiteral("en-US"));
    m_choice->setMinimumWidth(240);
    m_choice->setCursor(Qt::PointingHandCursor);
    // The buddy ties the label to the combo for mnemonics and accessibility.
    m_label->setBuddy(m_choice);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(settingsstyle::SECTION_SPACING);
    column->addWidget(m_heading);
    auto *field = new QVBoxLayout;
    field->setSpacing(8);
    field->addWidget(m_label);
    field->addWidget(m_choice, 0, Qt::AlignLeft);
    column->addLayout(field);
    column->addStretch(1);

    // Reading through itemData means index -1, with no selection, writes an empty language.
    connect(m_choice, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_pending.language = m_choice->itemData(index).toString();
        Q_EMIT edited();
    });
    render();
}

void GeneralPage::render()
{
    settingsstyle::renderHeading(m_heading, m_look, m_look.t(QStringLiteral("generalSettings")));
    m_label->setText(m_look.t(QStringLiteral("language")));
    restyle(m_label, settingsstyle::textSheet(m_look, m_look.colors().textSecondary.color, 0, 500));
    // Blocked so that reselecting the pending language during a refresh neither writes it back nor
    // emits edited. A pending language that matches neither code gives findData -1, and the combo
    // then shows no selection.
    const QSignalBlocker blocker(m_choice);
    m_choice->setItemText(0, m_look.t(QStringLiteral("simplifiedChinese")));
    m_choice->setItemText(1, m_look.t(QStringLiteral("english")));
    m_choice->setCurrentIndex(m_choice->findData(m_pending.language));
    m_choice->setAccessibleName(m_label->text());
}

} // namespace brivane::client
