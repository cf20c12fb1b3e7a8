/*
 * The terminal section's page: a font family combo box and two size sliders, each writing straight
 * into the shared PendingSettings and then emitting edited. render() works the other way,
 * refreshing the text and styles and pushing the pending values back into the controls with their
 * signals blocked, so a refresh is never reported as an edit. The family list is worked out again
 * on each render from the installed families and the pending family.
 */
#include "settings/TerminalPage.h"

#include "settings/PendingSettings.h"
#include "settings/SettingsStyle.h"
#include "settings/SizeSliderRow.h"
#include "settings/TerminalFontChoices.h"
#include "theme/FontFamilies.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace brivane::client {

TerminalPage::TerminalPage(const WorkbenchLook &look, PendingSettings &pending, QStringList monospaceFamilies,
                           QWidget *parent)
    : QWidget(parent), m_look(look), m_pending(pending), m_installed(std::move(monospaceFamilies)),
      m_heading(settingsstyle::heading(QStringLiteral("terminalHeading"), this)),
      m_fontLabel(new QLabel(this)), m_font(new QComboBox(this)),
      m_terminalSize(new SizeSliderRow(look, QStringLiteral("terminalFontSize"),
                                       kTerminalFontSizeRule.minimum, kTerminalFontSizeRule.maximum, this)),
      m_editorSize(new SizeSliderRow(look, QStringLiteral("editorFontSize"), kEditorFontSizeRule.minimum,
                                     kEditorFontSizeRule.maximum, this))
{
    setObjectName(QStringLiteral("terminalPage"));
    m_font->setObjectName(QStringLiteral("terminalFontChoice"));
    m_font->setMinimumWidth(260);
    m_font->setCursor(Qt::PointingHandCursor);
    m_fontLabel->setBuddy(m_font);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(settingsstyle::SECTION_SPACING);
    column->addWidget(m_heading);
    auto *field = new QVBoxLayout;
    field->setSpacing(8);
    field->addWidget(m_fontLabel);
    field->addWidget(m_font, 0, Qt::AlignLeft);
    column->addLayout(field);
    column->addWidget(m_terminalSize);
    column->addWidget(m_editorSize);
    column->addStretch(1);

    connect(m_font, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 means no selection, and it leaves the pending family as it was.
        if (index < 0)
            return;
        m_pending.terminalFontFamily = m_font->itemText(index);
        Q_EMIT edited();
    });
    connect(m_terminalSize, &SizeSliderRow::edited, this, [this](int value) {
        m_pending.terminalFontSize = value;
        Q_EMIT edited();
    });
    connect(m_editorSize, &SizeSliderRow::edited, this, [this](int value) {
        m_pending.editorFontSize = value;
        Q_EMIT edited();
    });
    render();
}

void TerminalPage::fillFamilies()
{
    // Passing the pending family keeps a stored family that is not installed on the list, placed
    // first.
    const QStringList choices = terminalFontChoices(m_installed, m_pending.terminalFontFamily);
    const QSignalBlocker blocker(m_font);
    QStringList shown;
    for (int i = 0; i < m_font->count(); ++i)
        shown.append(m_font->itemText(i));
    // The combo is rebuilt only when the list differs from what it already holds, so repeated
    // renders keep the existing items and their fonts.
    if (shown != choices) {
        m_font->clear();
        for (const QString &family : choices) {
            m_font->addItem(family);
            // Each entry's FontRole holds a font built from its own family at the interface size,
            // so the list previews every family in itself.
            m_font->setItemData(m_font->count() - 1, monospaceFont(family, m_look.fontSize(0)), Qt::FontRole);
        }
    }
    // MatchFixedString compares without case; when nothing matches, findText returns -1 and the
    // combo shows no selection.
    m_font->setCurrentIndex(m_font->findText(m_pending.terminalFontFamily, Qt::MatchFixedString));
}

void TerminalPage::render()
{
    settingsstyle::renderHeading(m_heading, m_look, m_look.t(QStringLiteral("terminalSettings")));
    m_fontLabel->setText(m_look.t(QStringLiteral("font")));
    restyle(m_fontLabel, settingsstyle::textSheet(m_look, m_look.colors().textSecondary.color, 0, 500));
    m_font->setAccessibleName(m_fontLabel->text());
    fillFamilies();
    // The sliders take the pending sizes through setValue, which blocks edited, so rendering never
    // writes back into the pending settings.
    m_terminalSize->setValue(m_pending.terminalFontSize);
    m_editorSize->setValue(m_pending.editorFontSize);
}

} // namespace brivane::client
