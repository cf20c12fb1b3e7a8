/*
 * A row with a label, an "Npx" readout and a horizontal slider. A user move of the slider redraws
 * the row and re-emits the value as edited, while setValue blocks the slider's signal, so an
 * update from code redraws without counting as an edit. render() reads the translated label and
 * the theme colours each time it runs, so running it again picks up a language or theme change.
 */
#include "settings/SizeSliderRow.h"

#include "settings/SettingsStyle.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace brivane::client {

SizeSliderRow::SizeSliderRow(const WorkbenchLook &look, const QString &labelKey, int minimum, int maximum,
                             QWidget *parent)
    : QWidget(parent), m_look(look), m_labelKey(labelKey), m_label(new QLabel(this)),
      m_value(new QLabel(this)), m_slider(new QSlider(Qt::Horizontal, this))
{
    // Object names come from the label key: "terminalFontSize" gives "terminalFontSizeRow",
    // "terminalFontSizeSlider" and "terminalFontSizeValue", so each part can be found by name.
    setObjectName(labelKey + QStringLiteral("Row"));
    m_slider->setObjectName(labelKey + QStringLiteral("Slider"));
    m_slider->setRange(minimum, maximum);
    m_slider->setSingleStep(1);
    // With a page step of 1, Page Up and Page Down move one pixel, the same as the arrow keys.
    m_slider->setPageStep(1);
    m_slider->setFocusPolicy(Qt::StrongFocus);
    m_slider->setCursor(Qt::PointingHandCursor);
    m_value->setObjectName(labelKey + QStringLiteral("Value"));

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_label);
    top->addStretch(1);
    top->addWidget(m_value);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addLayout(top);
    column->addWidget(m_slider);

    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        render();
        Q_EMIT edited(value);
    });
    render();
}

void SizeSliderRow::setValue(int value)
{
    // The blocker stops valueChanged for this call only, so edited never fires; render() is then
    // called by hand to update the readout.
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(value);
    render();
}

int SizeSliderRow::value() const
{
    return m_slider->value();
}

void SizeSliderRow::render()
{
    const ThemeColors &colors = m_look.colors();
    m_label->setText(m_look.t(m_labelKey));
    m_value->setText(QString::number(m_slider->value()) + QStringLiteral("px"));
    // The accessible name and description mirror the label and the "13px" readout, so assistive
    // tools report the current size.
    m_slider->setAccessibleName(m_label->text());
    m_slider->setAccessibleDescription(m_value->text());
    restyle(m_label, settingsstyle::textSheet(m_look, colors.textSecondary.color, 0, 500));
    restyle(m_value, settingsstyle::textSheet(m_look, colors.accent.color, 0, 600));
    restyle(
        m_slider,
        QStringLiteral("QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: %1; }"
                       " QSlider::sub-page:horizontal { border-radius: 2px; background: %2; }"
                       " QSlider::handle:horizontal { width: 14px; height: 14px; margin: -5px 0;"
                       " border-radius: 7px; background: %2; border: 2px solid %3; }"
                       " QSlider:focus::handle:horizontal { border-color: %4; }")
            .arg(colors.bgTertiary.qss(), colors.accent.qss(), colors.bgSecondary.qss(), colors.text.qss()));
}

} // namespace brivane::client
