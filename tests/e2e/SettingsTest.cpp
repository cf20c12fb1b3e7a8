// A person's settings on the real workbench against the real brivane-server: open them from the activity
// bar, pick a theme, switch the language and the terminal font, save, and read the account's recent audit
// entries, which the service wrote when the person signed in.
#include "ClientBuild.h"
#include "KeychainHost.h"
#include "i18n/LanguageStore.h"
#include "root/ApplicationRoot.h"
#include "root/ClientServices.h"
#include "root/WorkspaceSlots.h"
#include "session/AccountStore.h"
#include "settings/AppearancePage.h"
#include "settings/AuditCard.h"
#include "settings/GeneralPage.h"
#include "settings/SectionButton.h"
#include "settings/SecurityPage.h"
#include "settings/SettingsDialog.h"
#include "settings/SizeSliderRow.h"
#include "settings/TerminalPage.h"
#include "settings/ThemeCard.h"
#include "support/Screenshot.h"
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"
#include "theme/AppSettingsStore.h"
#include "theme/ThemePalettes.h"
#include "theme/ThemeStore.h"
#include "workbench/Workbench.h"
#include "workbench/state/WorkbenchLayout.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;
using brivane::server::testing::ServerProcess;
using brivane::server::testing::TempDir;

namespace {

const std::string kEmail = "settings@example.com";

// Scans every top-level widget and returns the first visible SettingsDialog, or null when none is
// showing. The tests poll it to see the dialog appear, and to see it go away after Save or Escape.
// A dialog that is still alive but hidden counts as gone.
SettingsDialog *settingsDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<SettingsDialog *>(widget); found && found->isVisible())
            return found;
    }
    return nullptr;
}

// A button as a screen reader finds it: by its accessible name.
QAbstractButton *button(QWidget *root, const QString &name)
{
    // Only visible buttons match, so a hidden button with the same accessible name is passed over.
    // Returns null when nothing matches, which openFromActivityBar turns into a null dialog.
    for (QAbstractButton *candidate : root->findChildren<QAbstractButton *>()) {
        if (candidate->isVisible() && candidate->accessibleName() == name)
            return candidate;
    }
    return nullptr;
}

// The window with the dialog over it, as a person sees them: the dialog is a window of its own.
void shootOverWindow(QWidget *window, QWidget *dialog, const QString &name)
{
    // Paints the dialog's own grab onto the window's grab at the dialog's offset in global
    // coordinates. For example, a dialog at global (340,150) over a window at (100,50) is drawn at
    // (240,100).
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    painter.drawPixmap(dialog->mapToGlobal(QPoint()) - window->mapToGlobal(QPoint()), dialog->grab());
    painter.end();
    // The composed picture goes into a label sized like the window, so saveScreenshot captures it
    // as it would any widget.
    QLabel shown;
    shown.setPixmap(picture);
    shown.resize(window->size());
    test::saveScreenshot(&shown, name);
}

// The server and token are shared by the whole suite, while each case gets its own data directory,
// keychain host, services and root. Each case therefore starts from empty client storage but signs
// in to the same account.
class Settings : public ::testing::Test
{
protected:
    // If the server fails to start or sign-up fails, s_token stays empty and every case then fails
    // its first assertion in SetUp.
    static void SetUpTestSuite()
    {
        s_server = ServerProcess::start();
        if (s_server)
            s_token = QString::fromStdString(server::testing::signUpThroughDesktopSignIn(
                s_server->webPort(), kEmail, "a long passphrase 1"));
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        // A failing ASSERT returns from SetUp, and gtest does not run the case body after a fatal
        // failure in SetUp.
        ASSERT_TRUE(s_server && !s_token.isEmpty()) << "the service did not start or signing up failed";
        // The client's storage goes under this case's TempDir, and the build settings point the
        // client at the running server.
        services = std::make_unique<ClientServices>(
            &host.bridge, QString::fromStdString(data.path().string()), test::clientBuildFor(*s_server));
        const WorkbenchSlots views = workspaceSlots();
        // ApplicationRoot calls the factory later, when it builds the workbench, so the slots are
        // captured by value.
        root = std::make_unique<ApplicationRoot>(
            *services, [views](ClientServices &s) { return new Workbench(s, views); });
        root->resize(1280, 800);
        root->show();
        // Applying the suite's token is what leads the root to build the workbench; the 5 s wait
        // below depends on it.
        services->account().applyServerToken(s_token,
                                             UserProfile {{{"email", QString::fromStdString(kEmail)}}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return root->findChild<Workbench *>() != nullptr; }, 5000));
    }

    void TearDown() override
    {
        // The root goes first because it was built holding a reference to the services.
        root.reset();
        services.reset();
    }

    // Looks a key up in the client's current language, so the same key gives different text before
    // and after the language is saved.
    QString t(const char *key) const { return services->language().t(QLatin1String(key)); }

    // Finds the settings button inside the workbench by its translated accessible name, clicks it
    // and waits up to 3 s. Returns null when no button has that name or when the dialog never
    // shows; the wait's own result is ignored and the final lookup decides.
    SettingsDialog *openFromActivityBar()
    {
        QAbstractButton *open = button(root->findChild<Workbench *>(), t("settings"));
        if (!open)
            return nullptr;
        QTest::mouseClick(open, Qt::LeftButton);
        QTest::qWaitFor([] { return settingsDialog() != nullptr; }, 3000);
        return settingsDialog();
    }

    inline static std::unique_ptr<ServerProcess> s_server;
    inline static QString s_token;
    TempDir data;
    test::KeychainHost host;
    std::unique_ptr<ClientServices> services;
    std::unique_ptr<ApplicationRoot> root;
};

} // namespace

TEST_F(Settings, ThemeLanguageAndTerminalFontApplyAndTheAuditListLoads)
{
    SettingsDialog *dialog = openFromActivityBar();
    ASSERT_NE(dialog, nullptr);
    // The dialog opens on the General section.
    EXPECT_EQ(dialog->section(), SettingsSection::General);
    QWidget *backdrop = root->findChild<QWidget *>(QStringLiteral("settingsBackdrop"));
    ASSERT_NE(backdrop, nullptr);
    EXPECT_TRUE(backdrop->isVisible());
    // The backdrop must cover exactly the whole root, not just the area under the dialog.
    EXPECT_EQ(backdrop->geometry(), root->rect());
    shootOverWindow(root.get(), dialog, QStringLiteral("e2e-settings-over-workbench-dark"));

    // The theme applies at the click: the whole application takes its palette.
    QTest::mouseClick(dialog->sectionButton(SettingsSection::Appearance), Qt::LeftButton);
    // Takes the card whose theme name is "light"; if several match, the last one wins, and the
    // pointer stays null if none does.
    ThemeCard *light = nullptr;
    for (ThemeCard *card : dialog->appearancePage()->themeCards())
        if (card->themeName() == QStringLiteral("light"))
            light = card;
    ASSERT_NE(light, nullptr);
    QTest::mouseClick(light, Qt::LeftButton);
    // No Save is involved here: the theme is current as soon as the card is clicked.
    EXPECT_EQ(services->themes().currentTheme(), QStringLiteral("light"));
    // The application-wide palette's window colour must equal the light theme's primary
    // background.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), findTheme(u"light")->colors.bgPrimary.color);

    // Language and font wait for Save.
    QTest::mouseClick(dialog->sectionButton(SettingsSection::General), Qt::LeftButton);
    QComboBox *language = dialog->generalPage()->languageChoice();
    // The language entry is chosen by its item data, while the font below is chosen by its display
    // text.
    language->setCurrentIndex(language->findData(QStringLiteral("zh-CN")));
    QTest::mouseClick(dialog->sectionButton(SettingsSection::Terminal), Qt::LeftButton);
    QComboBox *font = dialog->terminalPage()->fontChoice();
    // Fatal, because the font must be installed on the machine for it to appear in the list.
    ASSERT_GE(font->findText(QStringLiteral("Fira Code")), 0) << "install-deps installs fonts-firacode";
    font->setCurrentIndex(font->findText(QStringLiteral("Fira Code")));
    dialog->terminalPage()->terminalFontSize()->slider()->setValue(18);
    // The language is still en-US, because language and font changes are held until Save.
    EXPECT_EQ(services->language().language(), QStringLiteral("en-US"));
    test::saveScreenshot(dialog, QStringLiteral("e2e-settings-terminal-pending"));
    QTest::mouseClick(dialog->saveAndCloseButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return settingsDialog() == nullptr; }, 3000));

    // After Save the language, the font family and the size 18 from the slider are all in effect.
    EXPECT_EQ(services->language().language(), QStringLiteral("zh-CN"));
    EXPECT_EQ(services->settings().state().terminalFontFamily, QStringLiteral("Fira Code"));
    // Choosing the terminal font also changed the editor font family, as this check requires.
    EXPECT_EQ(services->settings().state().editorFontFamily, QStringLiteral("Fira Code"));
    EXPECT_EQ(services->settings().state().terminalFontSize, 18);
    // The workbench layout's state must also report settings as closed, not only the dialog being
    // gone.
    EXPECT_FALSE(root->findChild<Workbench *>()->layout().state().settingsOpen);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return root->findChild<QWidget *>(QStringLiteral("settingsBackdrop")) == nullptr; }, 3000))
        << "the backdrop goes with the dialog";

    // The workbench now speaks Chinese: its settings button is found by its Chinese name.
    dialog = openFromActivityBar();
    // The second open finds the button only if its accessible name has changed to the new
    // language.
    ASSERT_NE(dialog, nullptr) << "no button named " << t("settings").toStdString();
    EXPECT_EQ(t("settings"), QStringLiteral("设置"));
    // The reopened dialog shows the saved font and size rather than defaults.
    EXPECT_EQ(dialog->terminalPage()->fontChoice()->currentText(), QStringLiteral("Fira Code"));
    EXPECT_EQ(dialog->terminalPage()->terminalFontSize()->value(), 18);

    // The service recorded the sign-in; the security section lists it.
    QTest::mouseClick(dialog->sectionButton(SettingsSection::Security), Qt::LeftButton);
    SecurityPage *security = dialog->securityPage();
    // The audit list loads from the service asynchronously, so this waits up to 10 s for loading
    // to end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->audits().state().loading; }, 10000));
    ASSERT_FALSE(security->auditCards().isEmpty());
    EXPECT_FALSE(security->auditEmpty()->isVisibleTo(security));
    // The first card's badge reads SUCCESS; the entry comes from the sign-up done in
    // SetUpTestSuite.
    EXPECT_EQ(security->auditCards().first()->badge()->text(), QStringLiteral("SUCCESS"));
    // Sets each theme with the dialog open and processes events so it repaints before each
    // screenshot; the loop ends on dark.
    for (const char *theme : {"light", "dark"}) {
        services->themes().setTheme(QLatin1String(theme));
        QCoreApplication::processEvents();
        test::saveScreenshot(dialog, QStringLiteral("e2e-settings-security-zh-%1").arg(QLatin1String(theme)));
    }

    // Escape closes the dialog, just as Save and close did.
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return settingsDialog() == nullptr; }, 3000));
}
