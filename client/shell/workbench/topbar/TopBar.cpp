/*
 * Builds the workbench's top bar, a single row with the logo, name, sidebar and new-connection
 * buttons, the connection chip, the assistant toggle and the account button. Button clicks go
 * straight to WorkbenchLayout, and render() redraws on look or layout changes. renderChip() and
 * renderAccount() also run alone when the connection or account stores change. fitWindowWidth()
 * sets the window width that decides whether the chip and account button show. The account menu is
 * an OverlayMenu parented to the window and tracked in m_accountMenu until it closes.
 */
#include "workbench/topbar/TopBar.h"

#include "profile/RuntimeProfile.h"
#include "session/AccountStore.h"
#include "store/ConnectionStore.h"
#include "theme/ThemePalettes.h"
#include "views/BrandLogo.h"
#include "workbench/state/WorkbenchBreakpoints.h"
#include "workbench/state/WorkbenchLayout.h"
#include "workbench/topbar/AccountButton.h"
#include "workbench/topbar/ConnectionChip.h"
#include "widgets/IconButton.h"
#include "widgets/OverlayMenu.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace brivane::client {

namespace {

constexpr int LOGO_SIZE = 24;
constexpr int NAME_STEP = 1;
constexpr int MENU_ITEM_STEP = -1;

// Turns a translation key into the QString that m_look.t() takes.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// QColor::name() gives "#rrggbb", so any alpha in the colour is dropped in these label styles.
QString labelStyle(int pixelSize, int weight, const QColor &color)
{
    return QStringLiteral("font-size: %1px; font-weight: %2; color: %3; background: transparent;")
        .arg(pixelSize)
        .arg(weight)
        .arg(color.name());
}

// Dividers carry an object name so that render() can find and recolour them without keeping
// pointers.
QWidget *divider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("topBarDivider"));
    line->setFixedSize(1, 20);
    return line;
}

} // namespace

TopBar::TopBar(const WorkbenchLook &look, WorkbenchLayout &layout, AccountStore &account,
               ConnectionStore &connections, const RuntimeProfile &profile, QWidget *parent)
    : QWidget(parent), m_look(look), m_layout(layout), m_accountStore(account), m_connections(connections),
      m_profile(profile)
{
    setObjectName(QStringLiteral("topBar"));
    setFixedHeight(HEIGHT);

    m_logo = new QLabel(this);
    m_logo->setFixedSize(LOGO_SIZE, LOGO_SIZE);
    m_logo->setPixmap(brandLogo(LOGO_SIZE, devicePixelRatioF()));
    m_name = new QLabel(QStringLiteral("Brivane"), this);
    m_name->setObjectName(QStringLiteral("productName"));
    m_sidebarToggle = new IconButton(look, Glyph::SidebarCollapse, this);
    m_sidebarToggle->setObjectName(QStringLiteral("sidebarToggle"));
    m_addConnection = new IconButton(look, Glyph::Plus, this);
    m_addConnection->setObjectName(QStringLiteral("addConnection"));
    m_chip = new ConnectionChip(look, this);
    m_chip->setObjectName(QStringLiteral("connectionChip"));
    m_assistantToggle = new IconButton(look, Glyph::Sparkles, this);
    m_assistantToggle->setObjectName(QStringLiteral("assistantToggle"));
    m_assistantToggle->setLabelStep(0);
    m_account = new AccountButton(look, this);
    m_account->setObjectName(QStringLiteral("accountButton"));

    auto *row = new QHBoxLayout(this);
    // The 1 px bottom margin keeps the row's widgets off the border line that paintEvent() draws
    // along the last row of pixels.
    row->setContentsMargins(16, 0, 12, 1);
    row->setSpacing(4);
    row->addWidget(m_logo);
    row->addSpacing(6);
    row->addWidget(m_name);
    row->addSpacing(12);
    row->addWidget(divider(this));
    row->addSpacing(8);
    row->addWidget(m_sidebarToggle);
    row->addWidget(m_addConnection);
    row->addSpacing(8);
    row->addWidget(m_chip);
    // The stretch pushes the assistant toggle and account button to the right edge.
    row->addStretch(1);
    row->addWidget(m_assistantToggle);
    row->addSpacing(6);
    row->addWidget(m_account);

    connect(m_sidebarToggle, &QAbstractButton::clicked, &layout, &WorkbenchLayout::toggleSidebar);
    connect(m_addConnection, &QAbstractButton::clicked, &layout, &WorkbenchLayout::openConnectionEditor);
    connect(m_assistantToggle, &QAbstractButton::clicked, &layout, &WorkbenchLayout::toggleAssistant);
    connect(m_account, &QAbstractButton::clicked, this, &TopBar::toggleAccountMenu);

    connect(&look, &WorkbenchLook::changed, this, &TopBar::render);
    connect(&layout, &WorkbenchLayout::changed, this, &TopBar::render);
    connect(&account, &AccountStore::changed, this, &TopBar::renderAccount);
    // A connection change affects only the chip, and an account change only the account button, so
    // neither triggers a full render().
    connect(&connections, &ConnectionStore::changed, this, &TopBar::renderChip);
    render();
}

TopBar::~TopBar()
{
    // The menu lives in the window, not in the bar.
    delete m_accountMenu;
}

void TopBar::fitWindowWidth(int windowWidth)
{
    // Only the chip and account button depend on the width. For 1100 px the chip and account
    // button show (at least 1024), but the account name stays hidden (under 1280).
    if (windowWidth == m_windowWidth)
        return;
    m_windowWidth = windowWidth;
    renderChip();
    renderAccount();
}

void TopBar::render()
{
    const ThemeColors &colors = m_look.colors();
    const WorkbenchLayout::State &layout = m_layout.state();
    restyle(m_name, labelStyle(m_look.fontSize(NAME_STEP), 650, colors.text.color));
    // Every divider created by divider() is recoloured here, not only the one in the row.
    for (QWidget *line : findChildren<QWidget *>(QStringLiteral("topBarDivider")))
        restyle(line, QStringLiteral("background-color: %1;").arg(colors.border.color.name()));

    m_sidebarToggle->setGlyph(layout.sidebarVisible ? Glyph::SidebarCollapse : Glyph::SidebarExpand);
    m_sidebarToggle->setToolTipText(m_look.t(key("toggleSidebar")) + QStringLiteral(" (⌘B)"));
    m_addConnection->setToolTipText(m_look.t(key("addSshConnection")));
    m_assistantToggle->setText(m_look.t(key("aiAssistant")));
    m_assistantToggle->setToolTipText(m_look.t(key("aiAssistant")));
    m_assistantToggle->setHighlighted(layout.assistantVisible);
    // A look change can change the language, which alters the account button's fallback label, so
    // both sub-renders run here too.
    renderChip();
    renderAccount();
    update();
}

void TopBar::renderChip()
{
    const ConnectionStore::State &state = m_connections.state();
    std::optional<ConnectionRecord> current;
    if (state.currentConnectionId)
        current = m_connections.connection(*state.currentConnectionId);
    // With no current connection the chip keeps its previous name and is only hidden.
    if (current)
        m_chip->setConnection(connectionDisplayName(*current),
                              current->status == ConnectionStatus::CONNECTED);
    m_chip->setVisible(current.has_value() && m_windowWidth >= TOP_BAR_FULL_MIN_WIDTH);
}

void TopBar::renderAccount()
{
    const std::optional<UserProfile> &user = m_accountStore.state().user;
    // The label falls back from the display name to the email, then to the translated
    // account-centre text. A user with a blank display name shows the email.
    QString label = user ? user->displayName() : QString();
    if (label.isEmpty() && user)
        label = user->email();
    if (label.isEmpty())
        label = m_look.t(key("accountCenter"));
    m_account->setLabel(label);
    m_account->setLabelShown(m_windowWidth >= WIDE_LABELS_MIN_WIDTH);
    const bool shown = m_windowWidth >= TOP_BAR_FULL_MIN_WIDTH;
    m_account->setVisible(shown);
    // Hiding the button also closes a menu anchored to it.
    if (!shown && m_accountMenu)
        m_accountMenu->dismiss();
}

void TopBar::toggleAccountMenu()
{
    // A second click on the button closes the open menu. The closed handler then clears the
    // pointer.
    if (m_accountMenu) {
        m_accountMenu->dismiss();
        return;
    }
    const ThemeColors &colors = m_look.colors();
    const std::optional<UserProfile> &user = m_accountStore.state().user;
    // The menu is parented to the window so it can overlay content outside the bar's 1-row height.
    auto *menu = new OverlayMenu(m_look, window());
    menu->setObjectName(QStringLiteral("accountMenu"));
    menu->setAnchor(m_account);
    menu->setMinimumRowWidth(220);

    auto *header = new QWidget(menu);
    auto *lines = new QVBoxLayout(header);
    lines->setContentsMargins(10, 8, 10, 6);
    lines->setSpacing(2);
    const QString displayName = user ? user->displayName() : QString();
    auto *name = new QLabel(displayName.isEmpty() ? m_look.t(key("accountCenter")) : displayName, header);
    name->setObjectName(QStringLiteral("accountMenuName"));
    // Plain text keeps a name or email from being rendered as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(labelStyle(m_look.fontSize(0), 600, colors.text.color));
    auto *email = new QLabel(user ? user->email() : QString(), header);
    email->setObjectName(QStringLiteral("accountMenuEmail"));
    email->setTextFormat(Qt::PlainText);
    email->setStyleSheet(labelStyle(m_look.fontSize(-2), 400, colors.textSecondary.color));
    lines->addWidget(name);
    lines->addWidget(email);
    menu->addWidget(header);
    menu->addSeparator();
    menu->addItem(m_look.t(key("accountCenter")), Glyph::ExternalLink, MENU_ITEM_STEP,
                  [this] { openAccountSettings(); })
        ->setObjectName(QStringLiteral("accountSettingsItem"));
    menu->addItem(m_look.t(key("logout")), Glyph::SignOut, MENU_ITEM_STEP,
                  [this] { m_accountStore.logout(); })
        ->setObjectName(QStringLiteral("signOutItem"));

    // The closed signal comes from the menu itself, so it is deleted later rather than at once.
    // Clearing the pointer first lets the next click build a fresh menu.
    connect(menu, &OverlayMenu::closed, this, [this, menu] {
        m_accountMenu = nullptr;
        m_account->setMenuOpen(false);
        menu->deleteLater();
    });
    m_accountMenu = menu;
    m_account->setMenuOpen(true);
    // The menu's width must be settled before it is used to place the menu.
    menu->adjustSize();
    const QPoint anchor = m_account->mapTo(window(), QPoint(m_account->width(), m_account->height() + 6));
    // Right-aligns the menu under the button, 6 px below it and at least 4 px from the window's
    // left edge. An anchor at x 1200 with a 240 px menu gives x 960, and an anchor at x 100 gives
    // x 4.
    menu->popupAt(QPoint(std::max(4, anchor.x() - menu->width()), anchor.y()));
}

void TopBar::openAccountSettings()
{
    // Opens the web settings page in the current interface language.
    m_profile.openExternalUrl(m_profile.webPageUrl(m_look.language(), QStringLiteral("/settings")));
}

void TopBar::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.fillRect(rect(), colors.bgPrimary.color);
    painter.fillRect(rect(), colors.bgTitleBar.color);
    // The last pixel row is the bar's bottom border.
    painter.fillRect(QRect(0, height() - 1, width(), 1), colors.border.color);
}

} // namespace brivane::client
