/*
 * Builds the settings About page: logo, product name and description above a styled box. The box
 * holds the version row, one link row per LINKS entry, and the update button and message when the
 * profile offers in-app updates. The constructor lays the widgets out once, and render() fills in
 * all translated text and theme colours each time it is called. UpdateCheck's changed signal calls
 * render() again, so the button and message follow the check's state.
 */
#include "settings/AboutPage.h"

#include "profile/ExternalLinks.h"
#include "profile/RuntimeProfile.h"
#include "settings/LinkRow.h"
#include "settings/SettingsStyle.h"
#include "settings/UpdateCheck.h"
#include "theme/ThemePalettes.h"
#include "views/BrandLogo.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brivane::client {
namespace {

// Logical pixels. The pixmap is drawn at the widget's device pixel ratio.
constexpr int LOGO_SIZE = 64;

// key is both the translation key of the row label and the stem of its object name. path is passed
// to the profile to build the web page URL.
struct Link
{
    const char *key;
    const char *path;
};

// render() reads LINKS by the same index as m_links, which the constructor fills in this order, so
// the two stay in step.
constexpr Link LINKS[] = {
    {"officialWebsite", "/"},
    {"privacyPolicy", "/privacy-policy"},
    {"termsOfService", "/terms-of-service"},
};

} // namespace

AboutPage::AboutPage(const WorkbenchLook &look, const RuntimeProfile &profile, UpdateCheck &updates,
                     QWidget *parent)
    : QWidget(parent), m_look(look), m_profile(profile), m_updates(updates), m_logo(new QLabel(this)),
      m_name(new QLabel(this)), m_description(new QLabel(this)), m_box(new QWidget(this)),
      m_versionLabel(new QLabel(m_box)), m_version(new QLabel(m_box))
{
    setObjectName(QStringLiteral("aboutPage"));
    m_box->setObjectName(QStringLiteral("aboutBox"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_version->setObjectName(QStringLiteral("aboutVersion"));
    m_logo->setFixedSize(LOGO_SIZE, LOGO_SIZE);
    // The device pixel ratio is read once here; render() does not redraw the logo.
    m_logo->setPixmap(brandLogo(LOGO_SIZE, devicePixelRatioF()));
    m_name->setText(QStringLiteral("Brivane"));
    m_name->setAlignment(Qt::AlignHCenter);
    m_description->setAlignment(Qt::AlignHCenter);

    auto *box = new QVBoxLayout(m_box);
    box->setContentsMargins(4, 4, 4, 4);
    box->setSpacing(0);
    auto *versionRow = new QHBoxLayout;
    versionRow->setContentsMargins(16, 12, 16, 12);
    versionRow->addWidget(m_versionLabel);
    versionRow->addStretch(1);
    versionRow->addWidget(m_version);
    box->addLayout(versionRow);
    // Each divider is kept so render() can recolour it. One goes before each link row and one
    // before the update row.
    const auto divider = [this, box] {
        auto *line = new QWidget(m_box);
        line->setFixedHeight(1);
        line->setAttribute(Qt::WA_StyledBackground);
        m_dividers.append(line);
        box->addWidget(line);
    };
    for (const Link &link : LINKS) {
        divider();
        auto *row = new LinkRow(look, m_box);
        // For example, the key privacyPolicy gives the object name privacyPolicyLink.
        row->setObjectName(QString::fromLatin1(link.key) + QStringLiteral("Link"));
        m_links.append(row);
        box->addWidget(row);
        // The URL is built at click time from the look's current language, so a language switch
        // needs no rebuild of the rows.
        connect(row, &LinkRow::clicked, this, [this, path = QString::fromLatin1(link.path)] {
            openExternalLink(m_profile, m_profile.webPageUrl(m_look.language(), path));
        });
    }
    // Without in-app updates, the button and message stay null, and render() stops before them.
    if (profile.inAppUpdatesAvailable()) {
        divider();
        m_updateButton = new QPushButton(m_box);
        m_updateButton->setObjectName(QStringLiteral("checkUpdateButton"));
        // Not auto-default, so focusing it does not make it the dialog's default button.
        m_updateButton->setAutoDefault(false);
        m_updateButton->setCursor(Qt::PointingHandCursor);
        m_updateMessage = new QLabel(m_box);
        m_updateMessage->setObjectName(QStringLiteral("updateMessage"));
        m_updateMessage->setWordWrap(true);
        m_updateMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto *updateRow = new QVBoxLayout;
        updateRow->setContentsMargins(16, 12, 16, 12);
        updateRow->setSpacing(8);
        updateRow->addWidget(m_updateButton, 0, Qt::AlignLeft);
        updateRow->addWidget(m_updateMessage);
        box->addLayout(updateRow);
        connect(m_updateButton, &QPushButton::clicked, &m_updates, &UpdateCheck::start);
        // Only connected when the update row exists, so a build without in-app updates never
        // re-renders on update checks.
        connect(&m_updates, &UpdateCheck::changed, this, &AboutPage::render);
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(m_name);
    column->addWidget(m_description);
    column->addSpacing(18);
    column->addWidget(m_box);
    column->addStretch(1);
    // Fills the texts and styles the constructor left empty.
    render();
}

void AboutPage::render()
{
    const ThemeColors &colors = m_look.colors();
    restyle(m_name, settingsstyle::textSheet(m_look, colors.text.color, 7, 700));
    m_description->setText(m_look.t(QStringLiteral("productDesc")));
    restyle(m_description, settingsstyle::textSheet(m_look, colors.textSecondary.color));
    restyle(m_box, settingsstyle::boxSheet(colors, m_box->objectName()));
    m_versionLabel->setText(m_look.t(QStringLiteral("version")));
    restyle(m_versionLabel, settingsstyle::textSheet(m_look, colors.text.color));
    m_version->setText(VERSION);
    // The label text, a space and VERSION, read as one name by screen readers.
    m_version->setAccessibleName(m_versionLabel->text() + QLatin1Char(' ') + VERSION);
    restyle(m_version, settingsstyle::textSheet(m_look, colors.textSecondary.color));
    for (int i = 0; i < m_links.size(); ++i)
        m_links[i]->setLabel(m_look.t(QString::fromLatin1(LINKS[i].key)));
    for (QWidget *line : m_dividers)
        restyle(line, QStringLiteral("background-color: %1;").arg(colors.border.qss()));
    if (!m_updateButton)
        return;
    const UpdateCheck::State &state = m_updates.state();
    m_updateButton->setText(
        m_look.t(state.checking ? QStringLiteral("checkingUpdate") : QStringLiteral("checkUpdate")));
    m_updateButton->setAccessibleName(m_updateButton->text());
    m_updateButton->setEnabled(!state.checking);
    // With no outcome the message is empty, and the label below is hidden.
    const QString message = state.outcome
        ? client::updateMessage(*state.outcome, [this](const QString &key) { return m_look.t(key); })
        : QString();
    m_updateMessage->setText(message);
    m_updateMessage->setAccessibleName(message);
    m_updateMessage->setVisible(!message.isEmpty());
    restyle(m_updateMessage, settingsstyle::textSheet(m_look, colors.textSecondary.color, -1));
}

} // namespace brivane::client
