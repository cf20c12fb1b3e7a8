/*
 * Builds the left column: a fixed-width widget with the tab buttons and the settings button
 * stacked in a vertical layout. Clicks go straight to the layout, as setActiveTab or openSettings.
 * The layout's change signal, like the look's, comes back into render, which refreshes the
 * tooltips and the highlight. paintEvent draws the background, the right border, the gradient
 * monogram badge and the accent bar beside the active tab. The tab button's geometry places that
 * bar.
 */
#include "workbench/activity/ActivityBar.h"

#include "theme/ThemePalettes.h"
#include "widgets/IconButton.h"
#include "widgets/WorkbenchLook.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace brivane::client {

namespace {

constexpr int BUTTON = 40;
constexpr int BADGE = 32;
constexpr int BADGE_TOP = 12;
constexpr int ACCENT_BAR = 3;
const QString MONOGRAM = QStringLiteral("BR");

// Linearises each channel from sRGB and weights the three, so black gives 0 and white gives 1.
double luminance(const QColor &color)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
        0.0722 * channel(color.blueF());
}

// White on the accent while it keeps a 3:1 contrast, else the theme's darkest background.
QColor inkOn(const QColor &fill, const ThemeColors &colors)
{
    // This is the contrast ratio of white against the fill, (1 + 0.05) / (L + 0.05). For example,
    // L = 0.30 gives exactly 3.0, so white; L = 0.40 gives about 2.33, so the dark ink.
    const double contrastWithWhite = 1.05 / (luminance(fill) + 0.05);
    if (contrastWithWhite >= 3.0)
        return Qt::white;
    // Takes whichever of the background and the text is darker, so the choice works for light
    // themes and dark themes alike.
    const QColor dark = luminance(colors.bgPrimary.color) < luminance(colors.text.color)
        ? colors.bgPrimary.color
        : colors.text.color;
    return dark;
}

struct TabInfo
{
    ActivityTab tab;
    Glyph glyph;
    const char *tooltipKey; // nullptr: a fixed text
};

const TabInfo TABS[] = {
    {ActivityTab::Servers, Glyph::Server, "servers"},
    {ActivityTab::Files, Glyph::Folder, "files"},
    {ActivityTab::Sftp, Glyph::Transfer, nullptr},
};

} // namespace

ActivityBar::ActivityBar(const WorkbenchLook &look, WorkbenchLayout &layout, QWidget *parent)
    : QWidget(parent), m_look(look), m_layout(layout)
{
    setObjectName(QStringLiteral("activityBar"));
    setFixedWidth(WIDTH);
    auto *column = new QVBoxLayout(this);
    // A top margin of 12 + 32 + 14 = 58 starts the buttons below the badge. The 1 px right margin
    // keeps them off the border column.
    column->setContentsMargins(0, BADGE_TOP + BADGE + 14, 1, 12);
    column->setSpacing(6);
    for (const TabInfo &info : TABS) {
        auto *button = new IconButton(look, info.glyph, this);
        button->setObjectName(QStringLiteral("activityTab-") + activityTabName(info.tab));
        button->setBoxSize(BUTTON, 20);
        button->setHighlightFill(IconButton::HighlightFill::Hover);
        column->addWidget(button, 0, Qt::AlignHCenter);
        connect(button, &QAbstractButton::clicked, &layout,
                [&layout, tab = info.tab] { layout.setActiveTab(tab); });
        m_tabs.insert(info.tab, button);
    }
    // The stretch pushes the settings button to the bottom of the column.
    column->addStretch(1);
    m_settings = new IconButton(look, Glyph::Settings, this);
    m_settings->setObjectName(QStringLiteral("settingsButton"));
    m_settings->setBoxSize(BUTTON, 20);
    column->addWidget(m_settings, 0, Qt::AlignHCenter);
    connect(m_settings, &QAbstractButton::clicked, &layout, [&layout] { layout.openSettings(); });

    connect(&look, &WorkbenchLook::changed, this, &ActivityBar::render);
    connect(&layout, &WorkbenchLayout::changed, this, &ActivityBar::render);
    render();
}

void ActivityBar::render()
{
    const ActivityTab active = m_layout.state().activeTab;
    for (const TabInfo &info : TABS) {
        IconButton *button = m_tabs.value(info.tab);
        // A tab with no key gets the fixed SFTP text; the others are translated again on each
        // render, so a language change reaches them.
        button->setToolTipText(info.tooltipKey ? m_look.t(QString::fromLatin1(info.tooltipKey))
                                               : QStringLiteral("SFTP"));
        button->setHighlighted(info.tab == active);
    }
    m_settings->setToolTipText(m_look.t(QStringLiteral("settings")));
    update();
}

void ActivityBar::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), colors.bgPrimary.color);
    // Laid over the primary fill, so a translucent title-bar colour blends with the theme's
    // background.
    painter.fillRect(rect(), colors.bgTitleBar.color);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), colors.border.color);

    // Centred in the width minus the 1 px border: (56 - 1 - 32) / 2 = 11.5.
    const QRectF badge((width() - 1 - BADGE) / 2.0, BADGE_TOP, BADGE, BADGE);
    QLinearGradient fill(badge.topLeft(), badge.bottomRight());
    fill.setColorAt(0, colors.accent.color.lighter(115));
    fill.setColorAt(1, colors.accent.color.darker(125));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(badge, 9, 9);
    QFont font = m_look.font(-1, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    painter.setFont(font);
    // The monogram's ink is chosen against the plain accent, not against the gradient's lighter or
    // darker ends.
    painter.setPen(inkOn(colors.accent.color, colors));
    painter.drawText(badge, Qt::AlignCenter, MONOGRAM);

    // The accent bar on the left edge beside the active tab.
    if (const IconButton *active = m_tabs.value(m_layout.state().activeTab)) {
        const QRect button = active->geometry();
        painter.setBrush(colors.accent.color);
        // Button geometry is in this widget's coordinates. A 40 px button gets a bar 24 px tall,
        // starting 8 px below its top.
        painter.drawRoundedRect(QRectF(0, button.top() + 8, ACCENT_BAR, button.height() - 16), 1.5, 1.5);
    }
}

} // namespace brivane::client
