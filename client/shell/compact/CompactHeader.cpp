/*
 * Builds the compact layout's header and redraws all of it in render() whenever the look, the
 * compact state, the account or the connection store signals a change. render() looks up the
 * current connection and tallies all connections for the three tiles. It then restyles every label
 * from the current colours and font sizes and stores the full subtitle. fitSubtitle() elides that
 * text to the label's width, and does so again on each resize.
 */
#include "compact/CompactHeader.h"

#include "compact/CompactState.h"
#include "compact/CompactSummary.h"
#include "compact/StatTile.h"
#include "compact/StatusDot.h"
#include "session/AccountStore.h"
#include "store/ConnectionStore.h"
#include "theme/ThemePalettes.h"
#include "views/BrandLogo.h"
#include "widgets/IconButton.h"
#include "widgets/WorkbenchLook.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brivane::client {

namespace {

constexpr int LOGO_SIZE = 28;
constexpr int BUTTON_SIZE = 36;

// Settings, and any value not listed above, map to the settings key.
QString viewLabelKey(CompactView view)
{
    switch (view) {
    case CompactView::Servers:
        return QStringLiteral("servers");
    case CompactView::Terminal:
        return QStringLiteral("terminal");
    case CompactView::Ai:
        return QStringLiteral("aiAssistant");
    case CompactView::Settings:
        break;
    }
    return QStringLiteral("settings");
}

// Builds one label's style sheet; the font family is added only when one is given, so the other
// labels keep the widget's font.
QString textStyle(int pixelSize, int weight, const QString &color, const QString &family = {})
{
    QString sheet = QStringLiteral("font-size: %1px; font-weight: %2; color: %3; background: transparent;")
                        .arg(pixelSize)
                        .arg(weight)
                        .arg(color);
    if (!family.isEmpty())
        sheet += QStringLiteral(" font-family: \"%1\";").arg(family);
    return sheet;
}

// Both header buttons are fixed at 36 by 36 pixels, so they keep their size and line up in the top
// row.
IconButton *squareButton(const WorkbenchLook &look, Glyph glyph, const char *name, QWidget *parent)
{
    auto *button = new IconButton(look, glyph, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setBoxSize(BUTTON_SIZE, 18);
    button->setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
    return button;
}

StatTile *tile(const WorkbenchLook &look, const char *name, QWidget *parent)
{
    auto *made = new StatTile(look, parent);
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

} // namespace

CompactHeader::CompactHeader(const WorkbenchLook &look, CompactState &state, AccountStore &account,
                             ConnectionStore &connections, QWidget *parent)
    : QWidget(parent), m_look(look), m_state(state), m_account(account), m_connections(connections),
      m_name(new QLabel(QStringLiteral("Brivane"), this)), m_dot(new StatusDot(8, true, this)),
      m_viewLabel(new QLabel(this)), m_subtitle(new QLabel(this)),
      m_addConnection(squareButton(look, Glyph::Plus, "compactAddConnection", this)),
      m_signOut(squareButton(look, Glyph::SignOut, "compactSignOut", this)),
      m_online(tile(look, "onlineTile", this)), m_hosts(tile(look, "hostsTile", this)),
      m_offline(tile(look, "offlineTile", this)), m_offlineLine(new QLabel(this))
{
    // The children are made in the initializer list; here they go into the title row, the title
    // column, the top row with logo and buttons, and the tile row, all inside one column.
    setObjectName(QStringLiteral("compactHeader"));
    auto *logo = new QLabel(this);
    logo->setFixedSize(LOGO_SIZE, LOGO_SIZE);
    // The logo is drawn at the widget's device pixel ratio so it stays sharp on high-density
    // screens.
    logo->setPixmap(brandLogo(LOGO_SIZE, devicePixelRatioF()));
    m_dot->setObjectName(QStringLiteral("compactStatusDot"));
    m_viewLabel->setObjectName(QStringLiteral("compactViewLabel"));
    m_subtitle->setObjectName(QStringLiteral("compactSubtitle"));
    // Plain text, so names containing markup characters show literally.
    m_subtitle->setTextFormat(Qt::PlainText);
    // A long connection or account name must not push the window wider.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_offlineLine->setObjectName(QStringLiteral("offlineLine"));
    m_offlineLine->setTextFormat(Qt::PlainText);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(m_name);
    titleRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    titleRow->addWidget(m_viewLabel);
    titleRow->addStretch(1);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addLayout(titleRow);
    titles->addWidget(m_subtitle);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(logo, 0, Qt::AlignVCenter);
    top->addLayout(titles, 1);
    top->addWidget(m_addConnection, 0, Qt::AlignVCenter);
    top->addWidget(m_signOut, 0, Qt::AlignVCenter);

    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    // Every tile gets the same stretch, so the three share the width equally.
    for (StatTile *each : {m_online, m_hosts, m_offline})
        tiles->addWidget(each, 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 10);
    column->setSpacing(10);
    column->addLayout(top);
    column->addLayout(tiles);
    column->addWidget(m_offlineLine);

    // The add button hands the request to the shared workbench layout, which opens the connection
    // editor.
    connect(m_addConnection, &QAbstractButton::clicked, &state.shared(),
            &WorkbenchLayout::openConnectionEditor);
    connect(m_signOut, &QAbstractButton::clicked, &account, &AccountStore::logout);
    connect(&look, &WorkbenchLook::changed, this, &CompactHeader::render);
    connect(&state, &CompactState::changed, this, &CompactHeader::render);
    connect(&account, &AccountStore::changed, this, &CompactHeader::render);
    connect(&connections, &ConnectionStore::changed, this, &CompactHeader::render);
    // Drawn once now, so the header is filled before the first change arrives.
    render();
}

void CompactHeader::render()
{
    const ThemeColors &colors = m_look.colors();
    const auto &connectionState = m_connections.state();
    // Without a current id, current stays empty, and the dot and subtitle are given it as is.
    const std::optional<ConnectionRecord> current = connectionState.currentConnectionId
        ? m_connections.connection(*connectionState.currentConnectionId)
        : std::nullopt;
    const ConnectionTally tally = tallyConnections(m_connections.connections());
    const auto t = [this](const char *key, const MessageParams &params = {}) {
        return m_look.t(QString::fromLatin1(key), params);
    };

    // Styles are set again on every render because the colours and font sizes come from the look,
    // whose changes trigger render().
    restyle(m_name, textStyle(m_look.fontSize(2), 700, colors.text.qss()));
    m_dot->setColor(connectionStatusColor(colors, current));
    m_viewLabel->setText(m_look.t(viewLabelKey(m_state.view())));
    restyle(m_viewLabel, textStyle(m_look.fontSize(0), 600, colors.textSecondary.qss()));
    // The full text goes to the tooltip and accessible name, because the label itself may show it
    // shortened.
    m_subtitleText = compactSubtitle(current, m_account.state().user, t("mobileWorkspace"));
    m_subtitle->setToolTip(m_subtitleText);
    m_subtitle->setAccessibleName(m_subtitleText);
    restyle(m_subtitle,
            textStyle(m_look.fontSize(-2), 400, colors.textDim.qss(),
                      QFontDatabase::systemFont(QFontDatabase::FixedFont).family()));

    // Eliding comes after the restyle because the cut depends on the label's font metrics.
    fitSubtitle();

    m_addConnection->setToolTipText(t("addSshConnection"));
    m_signOut->setToolTipText(t("logout"));

    m_online->setFigure(t("mobileStatOnline"), tally.connected, colors.green.color);
    m_hosts->setFigure(t("mobileStatHosts"), tally.hosts, colors.accent.color);
    m_offline->setFigure(t("mobileStatOffline"), tally.offline(), colors.yellow.color);
    // The offline line shows only while at least one host is offline; its number goes into the
    // message as the count parameter.
    m_offlineLine->setVisible(tally.offline() > 0);
    m_offlineLine->setText(t("disconnectedHostsCount", {{QStringLiteral("count"), tally.offline()}}));
    restyle(m_offlineLine, textStyle(m_look.fontSize(-1), 400, colors.yellow.qss()));
}

void CompactHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitSubtitle();
}

void CompactHeader::fitSubtitle()
{
    // Cuts the text with a trailing ellipsis to the label's current width. Before the layout sizes
    // the label, this width can be small; the resize that follows cuts the text again.
    m_subtitle->setText(
        QFontMetrics(m_subtitle->font()).elidedText(m_subtitleText, Qt::ElideRight, m_subtitle->width()));
}

} // namespace brivane::client
