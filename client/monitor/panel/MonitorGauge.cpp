/*
 * Builds a themed card that shows one measurement: a label and value on the top row, a thin bar
 * below them and a detail line at the bottom. setContent copies a Content into the child widgets
 * and keeps a copy of it. restyleAll rebuilds every style sheet from the shared WorkbenchLook; it
 * runs at construction and whenever the look changes. The bar's colour comes from the stored
 * Content, so restyling needs the last content and runs again after each setContent.
 */
#include "panel/MonitorGauge.h"

#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

#include <cmath>

namespace brivane::client {

MonitorGauge::MonitorGauge(const WorkbenchLook &look, const QString &objectName, QWidget *parent)
    : QFrame(parent), m_look(look)
{
    setObjectName(objectName);
    // Lets the background and border set by object name in restyleAll paint this frame.
    setAttribute(Qt::WA_StyledBackground);
    m_label = new QLabel(this);
    m_value = new QLabel(this);
    m_value->setObjectName(objectName + QStringLiteral("Value"));
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(objectName + QStringLiteral("Bar"));
    // A range of 0–1000 gives one step per tenth of a percent. setContent scales Content::fill
    // (0–100) by ten, so a fill of 37.46 becomes lround(374.6) = 375.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    m_detail = new QLabel(this);
    m_detail->setObjectName(objectName + QStringLiteral("Detail"));
    // An ignored width keeps a long detail from widening the card; setContent also puts the whole
    // text in the tooltip.
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->addWidget(m_label, 0, 0);
    grid->addWidget(m_value, 0, 1);
    grid->addWidget(m_bar, 1, 0, 1, 2);
    grid->addWidget(m_detail, 2, 0, 1, 2);
    // Only the label column stretches, so the value stays packed against the right edge.
    grid->setColumnStretch(0, 1);

    connect(&m_look, &WorkbenchLook::changed, this, &MonitorGauge::restyleAll);
    restyleAll();
}

void MonitorGauge::setContent(const Content &content)
{
    m_content = content;
    m_label->setText(content.label);
    m_value->setText(content.value);
    m_detail->setText(content.detail);
    setToolTip(content.detail);
    m_bar->setValue(int(std::lround(content.fill * 10)));
    m_bar->setAccessibleName(content.label);
    m_bar->setAccessibleDescription(content.value + QStringLiteral(" · ") + content.detail);
    setAccessibleName(content.label);
    // Restyles because the bar's chunk colour depends on content.color, which has just changed.
    restyleAll();
}

void MonitorGauge::restyleAll()
{
    const ThemeColors &c = m_look.colors();
    // The selector names only this frame's object name, so the background and border do not
    // cascade to the child labels and bar.
    restyle(this,
            QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                .arg(objectName(), c.bgTertiary.qss(), c.border.qss()));
    restyle(
        m_label,
        QStringLiteral("color: %1; font-size: %2px;").arg(c.textSecondary.qss()).arg(m_look.fontSize(-1)));
    restyle(m_value,
            QStringLiteral("color: %1; font-size: %2px; font-weight: 600;")
                .arg(c.text.qss())
                .arg(m_look.fontSize(1)));
    restyle(m_detail,
            QStringLiteral("color: %1; font-size: %2px;").arg(c.textDim.qss()).arg(m_look.fontSize(-2)));
    // An invalid colour means the content chose none, and the bar then falls back to the theme's
    // dim text colour.
    const QColor fill = m_content.color.isValid() ? m_content.color : c.textDim.color;
    restyle(m_bar,
            QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                           "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                .arg(c.bgHover.qss(), fill.name(QColor::HexRgb)));
}

} // namespace brivane::client
