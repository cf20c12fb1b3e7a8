/*
 * Builds two cards. The settings card lists the settings sections and has a button that reopens
 * the settings dialog; the account card shows the user's name and a sign-out button. render()
 * redoes every text and style sheet when the look or the account changes, and paintEvent() fills
 * the page with the primary background.
 */
#include "compact/CompactSettingsPage.h"

#include "compact/CompactState.h"
#include "session/AccountStore.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace brivane::client {

namespace {

QFrame *card(const char *name, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    // Set so that the style sheet's background, border and radius are painted on the frame.
    frame->setAttribute(Qt::WA_StyledBackground);
    return frame;
}

QLabel *plainLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text with word wrap, so a user's name shows literally and long lines break instead of
    // widening the page.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QPushButton *cardButton(const char *name, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

CompactSettingsPage::CompactSettingsPage(const WorkbenchLook &look, CompactState &state,
                                         AccountStore &account, QWidget *parent)
    : QWidget(parent), m_look(look), m_account(account), m_settingsCard(card("settingsCard", this)),
      m_accountCard(card("accountCard", this)), m_heading(plainLabel("settingsHeading", m_settingsCard)),
      m_sections(plainLabel("settingsSectionsLine", m_settingsCard)),
      m_reopen(cardButton("reopenSettings", m_settingsCard)),
      m_accountName(plainLabel("accountName", m_accountCard)),
      m_signOut(cardButton("pageSignOut", m_accountCard))
{
    // The labels and buttons were made as children of their cards in the initializer list. Here
    // each card gets its own column, and the page stacks the two cards at the top, with the
    // stretch taking the rest.
    setObjectName(QStringLiteral("compactSettingsPage"));
    auto *settingsColumn = new QVBoxLayout(m_settingsCard);
    settingsColumn->setContentsMargins(16, 16, 16, 16);
    settingsColumn->setSpacing(8);
    settingsColumn->addWidget(m_heading);
    settingsColumn->addWidget(m_sections);
    settingsColumn->addSpacing(4);
    settingsColumn->addWidget(m_reopen);

    auto *accountColumn = new QVBoxLayout(m_accountCard);
    accountColumn->setContentsMargins(16, 16, 16, 16);
    accountColumn->setSpacing(10);
    accountColumn->addWidget(m_accountName);
    accountColumn->addWidget(m_signOut);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);
    column->addWidget(m_settingsCard);
    column->addWidget(m_accountCard);
    column->addStretch(1);

    WorkbenchLayout *shared = &state.shared();
    // The shared layout is the context object, so the connection goes away with it; the dialog
    // opens at its general section.
    connect(m_reopen, &QPushButton::clicked, shared,
            [shared] { shared->openSettings(WorkbenchLayout::GENERAL_SECTION); });
    connect(m_signOut, &QPushButton::clicked, &account, &AccountStore::logout);
    connect(&look, &WorkbenchLook::changed, this, &CompactSettingsPage::render);
    connect(&account, &AccountStore::changed, this, &CompactSettingsPage::render);
    render();
}

void CompactSettingsPage::render()
{
    const ThemeColors &colors = m_look.colors();
    const auto t = [this](const char *key) { return m_look.t(QString::fromLatin1(key)); };
    m_heading->setText(t("settings"));
    // The separators are Chinese in every language.
    m_sections->setText(t("general") + QStringLiteral("、") + t("appearance") + QStringLiteral("、") +
                        t("terminalSettings") + QStringLiteral(" 与 ") + t("security"));
    m_reopen->setText(t("reopenSettings"));
    m_reopen->setAccessibleName(t("reopenSettings"));
    const auto &user = m_account.state().user;
    const QString shown = user ? user->shownName() : QString();
    // With no user, or an empty shown name, the card reads Account, a text that is not translated.
    m_accountName->setText(shown.isEmpty() ? QStringLiteral("Account") : shown);
    m_signOut->setText(t("logout"));
    m_signOut->setAccessibleName(t("logout"));

    // The object-name selector keeps the rule on the card alone; QLabel derives from QFrame, so a
    // bare QFrame rule would also box every label inside.
    const QString cardSheet =
        QStringLiteral("QFrame#%1 { background-color: %2; border: 1px solid %3; border-radius: 12px; }");
    restyle(m_settingsCard,
            cardSheet.arg(m_settingsCard->objectName(), colors.bgSecondary.qss(), colors.border.qss()));
    restyle(m_accountCard,
            cardSheet.arg(m_accountCard->objectName(), colors.bgSecondary.qss(), colors.border.qss()));
    // The same sheet as the header's label style, but without a font family.
    const auto text = [](int size, int weight, const QString &color) {
        return QStringLiteral("font-size: %1px; font-weight: %2; color: %3; background: transparent;")
            .arg(size)
            .arg(weight)
            .arg(color);
    };
    restyle(m_heading, text(m_look.fontSize(3), 700, colors.text.qss()));
    restyle(m_sections, text(m_look.fontSize(-1), 400, colors.textSecondary.qss()));
    restyle(m_accountName, text(m_look.fontSize(1), 600, colors.text.qss()));
    // The arguments fill the placeholders in order: the first call fills %1 to %3, the font size
    // takes %4, and the last call fills %5 and %6.
    const QString buttonSheet = QStringLiteral(
        "QPushButton { background-color: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
        " font-size: %4px; font-weight: 600; padding: 0 14px; min-height: 38px; }"
        " QPushButton:hover { background-color: %5; }"
        " QPushButton:focus { border-color: %6; }");
    // Reopen is an accent-filled button with white text; its hover colour is written as #AARRGGBB
    // so that the alpha from withOpacity survives in the sheet.
    restyle(m_reopen,
            buttonSheet.arg(colors.accent.qss(), QStringLiteral("#ffffff"), colors.accent.qss())
                .arg(m_look.fontSize(0))
                .arg(colors.accent.withOpacity(220).name(QColor::HexArgb), colors.text.qss()));
    // Sign-out is a quiet tertiary button with red text, with its focus border in the accent
    // colour.
    restyle(m_signOut,
            buttonSheet.arg(colors.bgTertiary.qss(), colors.red.qss(), colors.border.qss())
                .arg(m_look.fontSize(0))
                .arg(colors.bgHover.qss(), colors.accent.qss()));
}

void CompactSettingsPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_look.colors().bgPrimary.color);
}

} // namespace brivane::client
