/*
 * Makes one checkable button per entry of kEntries, in that order, and keeps each paired with its
 * view. A press sets the compact state's view. On every look or state change, render() relabels
 * every button and checks only the current view's button.
 */
#include "compact/CompactNavBar.h"

#include "compact/CompactNavButton.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QPainter>

namespace brivane::client {

namespace {

struct NavEntry
{
    CompactView view;
    Glyph glyph;
    const char *labelKey;
    const char *objectName;
};

// The order here is the order on screen, and render() reads labels by index, so m_buttons[i] must
// stay built from kEntries[i].
constexpr NavEntry kEntries[] = {
    {CompactView::Servers, Glyph::Server, "servers", "navServers"},
    {CompactView::Terminal, Glyph::Terminal, "terminal", "navTerminal"},
    {CompactView::Ai, Glyph::Sparkles, "aiAssistant", "navAi"},
    {CompactView::Settings, Glyph::Settings, "settings", "navSettings"},
};

} // namespace

CompactNavBar::CompactNavBar(const WorkbenchLook &look, CompactState &state, QWidget *parent)
    : QWidget(parent), m_look(look), m_state(state)
{
    setObjectName(QStringLiteral("compactNavBar"));
    setFixedHeight(HEIGHT);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 5, 6, 5);
    row->setSpacing(4);
    for (const NavEntry &entry : kEntries) {
        auto *button = new CompactNavButton(look, entry.glyph, this);
        button->setObjectName(QString::fromLatin1(entry.objectName));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        row->addWidget(button, 1);
        m_buttons.append({entry.view, button});
        const CompactView view = entry.view;
        connect(button, &QAbstractButton::clicked, this, [this, view] {
            m_state.setView(view);
            render(); // a press on the current view's button must not leave it unchecked
        });
    }
    connect(&look, &WorkbenchLook::changed, this, &CompactNavBar::render);
    connect(&state, &CompactState::changed, this, &CompactNavBar::render);
    render();
}

// A linear search over the four pairs; returns null when no button has that view.
CompactNavButton *CompactNavBar::button(CompactView view) const
{
    for (const auto &[each, button] : m_buttons) {
        if (each == view)
            return button;
    }
    return nullptr;
}

void CompactNavBar::render()
{
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        const auto &[view, button] = m_buttons[i];
        button->setLabel(m_look.t(QString::fromLatin1(kEntries[i].labelKey)));
        // Every button is set on each pass, so only the current view's button stays checked,
        // including one a press has just toggled.
        button->setChecked(view == m_state.view());
    }
    update();
}

void CompactNavBar::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.fillRect(rect(), colors.bgSecondary.color);
    // A one-pixel line in the border colour along the top edge separates the bar from the body.
    painter.fillRect(QRect(0, 0, width(), 1), colors.border.color);
}

} // namespace brivane::client
