/*
 * Lays out, from left to right, the terminal mode group, a scroll area holding the row of tabs, a
 * prompt shown in place of the tabs when none is open, and the open-files button. The look, the
 * layout state and FileBrowserAccess all call render() when they change, and render() runs every
 * render step again. The tab buttons are rebuilt only when the list of open tabs differs from the
 * last one shown. The two overlay menus are also rebuilt only when what they show changes, and
 * they are parented to the window. The layout's state decides whether each menu is open, and
 * closing a menu writes that back to the layout.
 */
#include "workbench/workarea/EditorTabStrip.h"

#include "theme/ThemePalettes.h"
#include "workbench/state/WorkbenchBreakpoints.h"
#include "widgets/IconButton.h"
#include "widgets/OverlayMenu.h"
#include "widgets/WorkbenchLook.h"
#include "workbench/workarea/EditorTabButton.h"
#include "workbench/workarea/TabMenuPlacement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace brivane::client {

namespace {

// Font step for the items of both menus.
constexpr int MENU_ITEM_STEP = -1;

// Turns a literal into a translation key for m_look.t.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Turns the mouse wheel into sideways scrolling for the row of tabs.
class SidewaysScroll : public QObject
{
public:
    explicit SidewaysScroll(QScrollArea *area) : QObject(area), m_area(area)
    {
        area->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // Uses the pixel delta when the device gives one, as touchpads do. Otherwise it uses the
        // angle delta divided by 4, so a standard 120-unit wheel notch scrolls 30 px.
        const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() / 4 : wheel->pixelDelta();
        QScrollBar *bar = m_area->horizontalScrollBar();
        // Vertical wheel motion scrolls the row sideways, and x is used when there is no y.
        // Subtracting means rolling the wheel forward moves the row toward its start.
        bar->setValue(bar->value() - (delta.y() != 0 ? delta.y() : delta.x()));
        // Every wheel event is consumed, so the viewport never handles it itself.
        return true;
    }

private:
    QScrollArea *m_area;
};

} // namespace

EditorTabStrip::EditorTabStrip(const WorkbenchLook &look, WorkbenchLayout &layout, FileBrowserAccess &files,
                               QWidget *parent)
    : QWidget(parent), m_look(look), m_layout(layout), m_files(files)
{
    setObjectName(QStringLiteral("editorTabStrip"));
    setFixedHeight(HEIGHT);

    m_modeGroup = new QWidget(this);
    m_modeGroup->setObjectName(QStringLiteral("terminalModes"));
    auto *modes = new QHBoxLayout(m_modeGroup);
    modes->setContentsMargins(3, 3, 3, 3);
    modes->setSpacing(2);
    // Each mode gets its glyph, and its object name is built from the mode's name.
    const std::pair<TerminalMode, Glyph> modeGlyphs[] = {
        {TerminalMode::Tabs, Glyph::Terminal},
        {TerminalMode::SplitHorizontal, Glyph::SplitStacked},
        {TerminalMode::SplitVertical, Glyph::SplitSideBySide},
    };
    for (const auto &[mode, glyph] : modeGlyphs) {
        auto *button = new IconButton(look, glyph, m_modeGroup);
        button->setObjectName(QStringLiteral("mode-") + terminalModeName(mode));
        button->setBoxSize(26, 15);
        button->setLabelStep(-1);
        modes->addWidget(button);
        m_modeButtons.insert(mode, button);
    }
    connect(m_modeButtons[TerminalMode::Tabs], &QAbstractButton::clicked, &layout,
            &WorkbenchLayout::chooseTerminalTab);
    connect(m_modeButtons[TerminalMode::SplitHorizontal], &QAbstractButton::clicked, &layout,
            [&layout] { layout.setTerminalMode(TerminalMode::SplitHorizontal); });
    connect(m_modeButtons[TerminalMode::SplitVertical], &QAbstractButton::clicked, &layout,
            [&layout] { layout.setTerminalMode(TerminalMode::SplitVertical); });

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("editorTabs"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Both scroll bars are hidden, so the row moves only through SidewaysScroll and
    // ensureWidgetVisible.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A resizable widget lets the tab row fill the viewport, and the row's trailing stretch keeps
    // the tabs packed to the left.
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // The filter is parented to the scroll area, so it is deleted along with it.
    new SidewaysScroll(m_scroll);
    // New tabs widen the row only once it is laid out again; the active one is brought into view then.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            &EditorTabStrip::revealActiveTab);
    m_tabRow = new QWidget;
    m_tabRowLayout = new QHBoxLayout(m_tabRow);
    m_tabRowLayout->setContentsMargins(0, 0, 0, 1);
    m_tabRowLayout->setSpacing(0);
    // The stretch must stay the last item, because renderTabs inserts each tab at count() - 1,
    // just before it.
    m_tabRowLayout->addStretch(1);
    m_scroll->setWidget(m_tabRow);

    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("openFilePrompt"));
    m_prompt->setTextFormat(Qt::PlainText);

    m_openFilesButton = new IconButton(look, Glyph::Files, this);
    m_openFilesButton->setObjectName(QStringLiteral("openFilesButton"));
    m_openFilesButton->setBoxSize(30, 16);
    m_openFilesButton->setLabelStep(-1);
    connect(m_openFilesButton, &QAbstractButton::clicked, this,
            [this] { m_layout.setOpenFilesMenuOpen(!m_layout.state().openFilesMenuOpen); });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 1);
    row->setSpacing(8);
    row->addWidget(m_modeGroup, 0, Qt::AlignVCenter);
    // The scroll area and the prompt both take stretch 1; renderTabs shows only one of them at a
    // time.
    row->addWidget(m_scroll, 1);
    row->addWidget(m_prompt, 1);
    row->addWidget(m_openFilesButton);

    connect(&look, &WorkbenchLook::changed, this, &EditorTabStrip::render);
    connect(&layout, &WorkbenchLayout::changed, this, &EditorTabStrip::render);
    connect(&files, &FileBrowserAccess::changed, this, &EditorTabStrip::render);
    render();
}

EditorTabStrip::~EditorTabStrip()
{
    // Both menus live in the window.
    delete m_openFilesMenu;
    // Both pointers are QPointer, so a menu that is already deleted reads as null, and deleting
    // null does nothing.
    delete m_contextMenu;
}

void EditorTabStrip::fitWindowWidth(int windowWidth)
{
    // The width affects only the mode labels, so only renderModes runs again.
    if (windowWidth == m_windowWidth)
        return;
    m_windowWidth = windowWidth;
    renderModes();
}

void EditorTabStrip::render()
{
    const ThemeColors &colors = m_look.colors();
    restyle(m_modeGroup,
            QStringLiteral("#terminalModes { background-color: %1; border: 1px solid %2;"
                           " border-radius: 8px; }")
                .arg(colors.bgPrimary.color.name(), colors.border.color.name()));
    m_prompt->setText(m_look.t(key("openFilePrompt")));
    restyle(m_prompt,
            QStringLiteral("font-size: %1px; color: %2; padding-left: 6px;")
                .arg(m_look.fontSize(-1))
                .arg(colors.textDim.color.name()));
    renderModes();
    renderTabs();
    renderOpenFilesMenu();
    renderContextMenu();
    update();
}

void EditorTabStrip::renderModes()
{
    const WorkbenchLayout::State &state = m_layout.state();
    m_modeGroup->setVisible(state.terminalShown);
    // Below this width the split buttons show only their icons; their text stays in the tooltip
    // and the accessible name.
    const bool wide = m_windowWidth >= WIDE_LABELS_MIN_WIDTH;

    IconButton *tabs = m_modeButtons[TerminalMode::Tabs];
    tabs->setText(m_look.t(key("terminal")));
    tabs->setToolTip(m_look.t(key("terminalTabMode")));
    // The Terminal button is highlighted only while Tabs mode is on and the terminal is chosen;
    // the split buttons are highlighted by mode alone.
    tabs->setHighlighted(state.terminalMode == TerminalMode::Tabs && state.terminalChosen);

    const std::pair<TerminalMode, const char *> splits[] = {
        {TerminalMode::SplitHorizontal, "splitHorizontal"},
        {TerminalMode::SplitVertical, "splitVertical"},
    };
    for (const auto &[mode, textKey] : splits) {
        IconButton *button = m_modeButtons[mode];
        const QString text = m_look.t(key(textKey));
        button->setToolTip(text);
        button->setAccessibleName(text);
        button->setText(wide ? text : QString());
        button->setHighlighted(state.terminalMode == mode);
    }
}

void EditorTabStrip::renderTabs()
{
    const QList<EditorTabEntry> tabs = m_files.openTabs();
    const std::optional<QString> active = m_files.activeTabKey();
    // When the list is unchanged, the existing buttons are kept and only their active state is
    // updated below.
    if (tabs != m_shownTabs) {
        // A button may be the one whose click got us here: it goes once that click is over.
        for (EditorTabButton *old : std::as_const(m_tabButtons)) {
            m_tabRowLayout->removeWidget(old);
            // Hiding the button at once removes it from view before its deferred deletion.
            old->hide();
            old->deleteLater();
        }
        m_tabButtons.clear();
        for (const EditorTabEntry &tab : tabs) {
            auto *button = new EditorTabButton(m_look, tab.key, tab.name, m_tabRow);
            // Inserting at count() - 1 places each tab before the trailing stretch, in list order.
            m_tabRowLayout->insertWidget(m_tabRowLayout->count() - 1, button);
            connect(button, &QAbstractButton::clicked, this, [this, key = tab.key] { chooseTab(key); });
            connect(button, &ClosableButton::closeRequested, this,
                    [this, key = tab.key] { m_files.closeTab(key); });
            connect(button, &EditorTabButton::contextMenuRequested, this,
                    [this, key = tab.key](QPoint global) { requestContextMenu(key, global); });
            m_tabButtons.append(button);
        }
        m_shownTabs = tabs;
    }
    for (EditorTabButton *button : std::as_const(m_tabButtons))
        button->setActive(active == button->key());
    // Scrolls now; if relaying out later widens the row, the rangeChanged connection scrolls
    // again.
    revealActiveTab();
    const bool any = !tabs.isEmpty();
    m_scroll->setVisible(any);
    m_prompt->setVisible(!any);
    m_openFilesButton->setVisible(any);
    m_openFilesButton->setText(QString::number(tabs.size()));
    m_openFilesButton->setToolTipText(m_look.t(key("openedFiles")));
    m_openFilesButton->setHighlighted(m_layout.state().openFilesMenuOpen);
    // When the last tab closes, the layout's open-files flag is cleared as well, so its state no
    // longer says the menu is open.
    if (!any && m_layout.state().openFilesMenuOpen)
        m_layout.setOpenFilesMenuOpen(false);
}

void EditorTabStrip::revealActiveTab()
{
    for (EditorTabButton *button : std::as_const(m_tabButtons))
        if (button->active())
            m_scroll->ensureWidgetVisible(button, 0, 0);
}

void EditorTabStrip::chooseTab(const QString &key)
{
    m_files.setActiveTab(key);
    m_layout.chooseEditor();
}

void EditorTabStrip::renderOpenFilesMenu()
{
    // The menu is wanted only while the layout's flag is set and at least one tab is open.
    const bool wanted = m_layout.state().openFilesMenuOpen && !m_shownTabs.isEmpty();
    const std::optional<QString> active = m_files.activeTabKey();
    // An existing menu is torn down when it is no longer wanted, or when the tabs or active key
    // differ from those it was built from; it is then rebuilt below.
    if (m_openFilesMenu &&
        (!wanted || m_openFilesMenuTabs != m_shownTabs || m_openFilesMenuActive != active)) {
        OverlayMenu *old = m_openFilesMenu;
        m_openFilesMenu = nullptr;
        // Disconnecting first keeps the closed handler from running on dismiss, so the teardown
        // does not write a closed state back to the layout.
        old->disconnect(this);
        old->dismiss();
        old->deleteLater();
    }
    if (!wanted || m_openFilesMenu)
        return;

    const ThemeColors &colors = m_look.colors();
    // Parented to the window so it floats above the other widgets; the destructor deletes it
    // explicitly.
    auto *menu = new OverlayMenu(m_look, window());
    menu->setObjectName(QStringLiteral("openFilesMenu"));
    menu->setAnchor(m_openFilesButton);
    menu->setMinimumRowWidth(240);
    auto *heading = new QLabel(m_look.t(key("openedFiles")), menu);
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(
        QStringLiteral("font-size: %1px; font-weight: 600; color: %2; padding: 6px 10px 4px 8px;")
            .arg(m_look.fontSize(-2))
            .arg(colors.textSecondary.color.name()));
    menu->addWidget(heading);
    for (const EditorTabEntry &tab : std::as_const(m_shownTabs)) {
        MenuRow *row =
            menu->addItem(tab.name, std::nullopt, MENU_ITEM_STEP, [this, key = tab.key] { chooseTab(key); });
        row->setClosable(true);
        row->setAccented(active == tab.key);
        // Closing a row's file dismisses the menu first and then closes the tab.
        connect(row, &ClosableButton::closeRequested, this, [this, menu, key = tab.key] {
            menu->dismiss();
            m_files.closeTab(key);
        });
    }
    connect(menu, &OverlayMenu::closed, this, [this, menu] {
        // Acts only while this menu is still the current one; a menu already replaced here is
        // ignored.
        if (m_openFilesMenu == menu) {
            m_openFilesMenu = nullptr;
            menu->deleteLater();
            m_layout.setOpenFilesMenuOpen(false);
        }
    });
    m_openFilesMenu = menu;
    // Remembers what the menu was built from, so the next render can tell whether it is out of
    // date.
    m_openFilesMenuTabs = m_shownTabs;
    m_openFilesMenuActive = active;
    menu->adjustSize();
    const QPoint corner = m_openFilesButton->mapTo(
        window(), QPoint(m_openFilesButton->width(), m_openFilesButton->height() + 4));
    // Right-aligns the menu with the button's right edge, 4 px below it, with at least 4 px from
    // the left. For example, a corner at x 900 and a 260 px menu give x 640, and a corner at x 200
    // gives x 4.
    menu->popupAt(QPoint(std::max(4, corner.x() - menu->width()), corner.y()));
}

void EditorTabStrip::requestContextMenu(const QString &key, QPoint globalPosition)
{
    QWidget *frame = window();
    // The pointer is mapped into the window and clamped there. The layout stores the request, and
    // renderContextMenu opens the menu when the layout reports the change.
    m_layout.openTabContextMenu(tabContextMenuPosition(frame->mapFromGlobal(globalPosition), frame->size()),
                                key);
}

void EditorTabStrip::renderContextMenu()
{
    const std::optional<WorkbenchLayout::TabContextMenu> &wanted = m_layout.state().tabContextMenu;
    // When the wanted menu equals the one shown, the menu is left alone, even though render runs
    // on every change.
    if (wanted == m_contextMenuShown)
        return;
    if (m_contextMenu) {
        OverlayMenu *old = m_contextMenu;
        m_contextMenu = nullptr;
        old->disconnect(this);
        old->dismiss();
        old->deleteLater();
    }
    m_contextMenuShown = wanted;
    if (!wanted)
        return;

    // The key is copied, so the item actions do not depend on the layout state, which changes once
    // the menu closes.
    const QString tabKey = wanted->tabKey;
    auto *menu = new OverlayMenu(m_look, window());
    menu->setObjectName(QStringLiteral("tabContextMenu"));
    menu->addItem(m_look.t(key("closeLeft")), std::nullopt, MENU_ITEM_STEP,
                  [this, tabKey] { m_files.closeTabsToLeft(tabKey); });
    menu->addItem(m_look.t(key("closeRight")), std::nullopt, MENU_ITEM_STEP,
                  [this, tabKey] { m_files.closeTabsToRight(tabKey); });
    menu->addItem(m_look.t(key("closeOthers")), std::nullopt, MENU_ITEM_STEP,
                  [this, tabKey] { m_files.closeOtherTabs(tabKey); });
    menu->addSeparator();
    menu->addItem(m_look.t(key("closeAll")), std::nullopt, MENU_ITEM_STEP,
                  [this] { m_files.closeAllTabs(); });
    // On an outside close, m_contextMenuShown is reset and the layout is told. A later request at
    // the same tab and position then differs again and opens a new menu.
    connect(menu, &OverlayMenu::closed, this, [this, menu] {
        if (m_contextMenu != menu)
            return;
        m_contextMenu = nullptr;
        m_contextMenuShown.reset();
        menu->deleteLater();
        m_layout.closeTabContextMenu();
    });
    m_contextMenu = menu;
    // The position is in window coordinates, matching the menu's parent.
    menu->popupAt(wanted->position);
}

void EditorTabStrip::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.fillRect(rect(), colors.bgSecondary.color);
    // A 1 px bottom border; the layout's 1 px bottom margin keeps the child widgets off it.
    painter.fillRect(QRect(0, height() - 1, width(), 1), colors.border.color);
}

} // namespace brivane::client
