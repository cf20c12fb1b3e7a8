// The settings dialog on real widgets and the real language, theme and settings stores, with the audit
// list fetched from a scriptable fake service through the real API client.
#include "settings/SettingsDialog.h"

#include "bridge/HostBridge.h"
#include "settings/AboutPage.h"
#include "settings/AppearancePage.h"
#include "settings/AuditCard.h"
#include "settings/DialogGrip.h"
#include "settings/GeneralPage.h"
#include "settings/LinkRow.h"
#include "settings/SectionButton.h"
#include "settings/SecurityPage.h"
#include "settings/SettingsMemory.h"
#include "settings/SizeSliderRow.h"
#include "settings/TerminalPage.h"
#include "settings/ThemeCard.h"
#include "support/FakeService.h"
#include "support/Screenshot.h"
#include "support/client/ClientHarness.h"
#include "theme/AppSettingsStore.h"
#include "theme/AppearanceController.h"
#include "theme/ThemeStore.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;
using namespace std::chrono_literals;

namespace {

// Drives the settings dialog through real widget events and checks what reaches the language,
// theme and settings stores, which share one key-value storage in the client harness. The fixture
// builds a context per dialog: the audit fetch goes through the real API client to a fake service
// unless a test passes its own coroutine, and update checks are answered from a queue owned by the
// shared settings memory. Pending values (language, font sizes and families) reach the stores only
// on Save, while theme cards apply at once. The security section fetches audit logs on every entry
// and drops answers that arrive too late. Free tests cover the update message text and the
// terminal font list.
const QString kAuditPath = QStringLiteral("/api/v1/audit_logs/recent");

// Polls the predicate, pumping events for up to 20 ms at a time, until it holds or timeoutMs has
// passed. It returns the predicate's last value, so a condition that comes true just at the
// deadline still counts.
template<typename Predicate> bool waitUntil(Predicate done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Builds the compact JSON body the API client parses, with code, info and data fields. The tests
// treat code "0000" as a successful answer, and the empty-box test expects "5000" to count as a
// failure.
QByteArray envelope(const QString &code, const QJsonValue &data)
{
    return QJsonDocument(QJsonObject {{"code", code}, {"info", "x"}, {"data", data}})
        .toJson(QJsonDocument::Compact);
}

// The first row fills every identity field and has a two-line detail. The second has empty
// connection and address fields and no detail, which the audit test expects to show as dashes and
// a hidden detail.
const QJsonArray kAudits {
    QJsonObject {{"id", "a1"},
                 {"result", "SUCCESS"},
                 {"actionType", "SSH_CONNECT"},
                 {"createdAt", "2026-03-01T09:30:00.000Z"},
                 {"userId", "u1"},
                 {"connectionId", "c9"},
                 {"ipAddress", "10.0.0.5"},
                 {"detail", "first line\nsecond line"}},
    QJsonObject {{"id", "a2"},
                 {"result", "BLOCKED"},
                 {"actionType", "COMMAND_EXEC"},
                 {"createdAt", "2026-03-01T09:31:00.000Z"},
                 {"userId", "u1"},
                 {"connectionId", ""},
                 {"ipAddress", ""}},
};

// Parses the JSON object stored under the app settings key and returns one field as a string.
// Numbers come back through QVariant, so uiFontSize reads as "16". A missing key or field yields
// an empty string.
QString storedSetting(KeyValueStorage &storage, const QString &field)
{
    const QJsonObject stored =
        QJsonDocument::fromJson(storage.get(kAppSettingsStorageKey).value_or(QString()).toUtf8()).object();
    return stored.value(field).toVariant().toString();
}

// Members are built in declaration order: the service exists before the harness takes its base
// URL, and the harness storage exists before the stores that read it. Dialogs are held in
// test-local unique_ptrs, so they are destroyed before the parent window.
struct SettingsDialogTest : ::testing::Test
{
    test::FakeService service;
    // Both base URLs point at the fake service, so every client request lands there and is
    // counted.
    test::ClientHarness harness {service.baseUrl(), service.baseUrl()};
    ThemeStore themes {harness.storage};
    AppSettingsStore settings {harness.storage};
    AppearanceController appearance {*qApp, themes, settings};
    // Queue of update outcomes. The memory's check callback pops the front on each call and
    // returns a default-constructed result once the queue is empty.
    QList<UpdateResult> updateAnswers;
    SettingsMemory memory {
        [this] { return updateAnswers.isEmpty() ? UpdateResult {} : updateAnswers.takeFirst(); }};
    QWidget window;
    // Counts calls of the context's onSecurityEntered hook; the audit test expects one per entry
    // into the security section.
    int securityEntries = 0;
    // When false, context() leaves vault.make unset, so the security page is built without the
    // vault field.
    bool withVaultBlock = true;
    // QPointer clears itself when the dialog that parents the field is deleted, so a stale field
    // is never reached through it.
    QPointer<QLineEdit> vaultField;

    SettingsDialogTest()
    {
        // English is fixed first, so assertions on button and message texts match.
        harness.language->setLanguage(QStringLiteral("en-US"));
        // Default answer for the audit path: a success envelope with both rows. Tests may replace
        // it with service.on.
        service.on("GET", kAuditPath, {200, envelope("0000", kAudits)});
        // A 1280-wide window gives the regular layout. The compact test shows that 700 wide
        // switches to the compact one.
        window.resize(1280, 800);
        window.show();
    }

    // An empty fetch falls back to RecentAuditStore::fromApi over the harness API client, which
    // reaches the fake service.
    SettingsDialogContext context(RecentAuditStore::Fetch fetch = {})
    {
        SettingsDialogContext made {
            *harness.language, themes, settings,
            *harness.profile,  memory, fetch ? fetch : RecentAuditStore::fromApi(*harness.api)};
        if (withVaultBlock)
            made.vault.make = [this](QWidget *parent) {
                vaultField = new QLineEdit(parent);
                vaultField->setAccessibleName(QStringLiteral("Vault password"));
                return vaultField.data();
            };
        made.vault.onSecurityEntered = [this] { ++securityEntries; };
        // A fixed set of three families gives the terminal font combo known entries to pick by
        // text.
        made.monospaceFamilies = {QStringLiteral("JetBrains Mono"), QStringLiteral("Fira Code"),
                                  QStringLiteral("DejaVu Sans Mono")};
        return made;
    }

    std::unique_ptr<SettingsDialog> openDialog(const QString &section = QStringLiteral("general"),
                                               RecentAuditStore::Fetch fetch = {})
    {
        // The window is the parent so the dialog sizes against it. open() returns at once, and one
        // processEvents pass lets the initial layout and any first fetch start.
        auto dialog = std::make_unique<SettingsDialog>(context(std::move(fetch)), section, &window);
        dialog->open();
        QCoreApplication::processEvents();
        return dialog;
    }

    QWidget *shownPage(const SettingsDialog &dialog)
    {
        // The stacked widget is found by object name. Tests compare pages with isAncestorOf, so a
        // page wrapped inside the current widget still matches.
        return dialog.findChild<QStackedWidget *>(QStringLiteral("settingsPages"))->currentWidget();
    }
};

TEST_F(SettingsDialogTest, PendingValuesEnableSaveAndSaveAppliesAndStoresThem)
{
    auto dialog = openDialog();
    // With nothing pending on a fresh open, both save buttons start disabled.
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    EXPECT_FALSE(dialog->saveAndCloseButton()->isEnabled());

    QComboBox *language = dialog->generalPage()->languageChoice();
    // Picks the entry by its item data, the language code, not by its translated label.
    language->setCurrentIndex(language->findData(QStringLiteral("zh-CN")));
    dialog->appearancePage()->uiFontSize()->slider()->setValue(16);
    QComboBox *font = dialog->terminalPage()->fontChoice();
    font->setCurrentIndex(font->findText(QStringLiteral("Fira Code")));
    dialog->terminalPage()->terminalFontSize()->slider()->setValue(20);
    dialog->terminalPage()->editorFontSize()->slider()->setValue(11);

    // Nothing is applied before Save.
    EXPECT_EQ(harness.language->language(), QStringLiteral("en-US"));
    // The settings store still equals a default-constructed AppSettings, so none of the five edits
    // have been applied.
    EXPECT_EQ(settings.state(), AppSettings {});
    // The value label follows the pending slider at once, with a px suffix.
    EXPECT_EQ(dialog->terminalPage()->terminalFontSize()->valueLabel()->text(), QStringLiteral("20px"));
    ASSERT_TRUE(dialog->saveButton()->isEnabled());
    ASSERT_TRUE(dialog->saveAndCloseButton()->isEnabled());

    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_EQ(harness.language->language(), QStringLiteral("zh-CN"));
    // The editor family is the terminal's choice, although only the terminal combo was changed.
    const AppSettings expected {16, QStringLiteral("Fira Code"), 20, QStringLiteral("Fira Code"), 11};
    EXPECT_EQ(settings.state(), expected);
    // The editor follows the terminal's family, in storage too.
    EXPECT_EQ(storedSetting(harness.storage, QStringLiteral("editorFontFamily")),
              QStringLiteral("Fira Code"));
    EXPECT_EQ(storedSetting(harness.storage, QStringLiteral("uiFontSize")), QStringLiteral("16"));
    // Save keeps the dialog open, now in the new language, with nothing left to save.
    EXPECT_TRUE(dialog->isVisible());
    // The button label is now the zh-CN text, which shows the dialog retranslates itself after
    // Save.
    EXPECT_EQ(dialog->saveButton()->text(), QStringLiteral("保存"));
    EXPECT_FALSE(dialog->saveButton()->isEnabled());

    // Going back to the stored value is no change either.
    dialog->appearancePage()->uiFontSize()->slider()->setValue(17);
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    dialog->appearancePage()->uiFontSize()->slider()->setValue(16);
    EXPECT_FALSE(dialog->saveButton()->isEnabled());

    dialog->terminalPage()->editorFontSize()->slider()->setValue(14);
    // Save and close stores the pending editor size 14 and then accepts the dialog.
    QTest::mouseClick(dialog->saveAndCloseButton(), Qt::LeftButton);
    EXPECT_EQ(settings.state().editorFontSize, 14);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(SettingsDialogTest, ThemeAppliesAtOnceAndCancelDiscardsOnlyThePendingValues)
{
    auto dialog = openDialog(QStringLiteral("appearance"));
    dialog->appearancePage()->uiFontSize()->slider()->setValue(17);
    const QList<ThemeCard *> &cards = dialog->appearancePage()->themeCards();
    // The appearance page offers four theme cards; the light one is found by its theme name.
    ASSERT_EQ(cards.size(), 4);
    ThemeCard *light = *std::find_if(cards.begin(), cards.end(), [](ThemeCard *card) {
        return card->themeName() == QStringLiteral("light");
    });
    // Clicking a card applies the theme and writes it under the theme key right away, with no
    // Save.
    QTest::mouseClick(light, Qt::LeftButton);
    EXPECT_EQ(themes.currentTheme(), QStringLiteral("light"));
    EXPECT_EQ(harness.storage.get(kThemeStorageKey), QStringLiteral("light"));
    EXPECT_TRUE(light->isChecked());
    // The theme is no pending value: only the font size is.
    dialog->appearancePage()->uiFontSize()->slider()->setValue(settings.state().uiFontSize);
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    dialog->appearancePage()->uiFontSize()->slider()->setValue(17);

    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(themes.currentTheme(), QStringLiteral("light"));
    // 13 is the stored default size. Cancel left the store untouched and reset the pending 17 to
    // 13.
    EXPECT_EQ(settings.state().uiFontSize, 13);
    EXPECT_EQ(dialog->pending().uiFontSize, 13);

    // The next opening starts from the stored values again.
    dialog->openAt(QStringLiteral("appearance"));
    EXPECT_EQ(dialog->appearancePage()->uiFontSize()->value(), 13);
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
}

TEST_F(SettingsDialogTest, CloseButtonAndEscapeInATextFieldCancel)
{
    // Each pass opens a new dialog; assigning it releases the dialog from the previous pass.
    for (const bool escape : {false, true}) {
        auto dialog = openDialog(QStringLiteral("security"));
        // The terminal page can be edited while the security section is shown, since every page
        // exists from construction.
        dialog->terminalPage()->terminalFontSize()->slider()->setValue(22);
        if (escape) {
            ASSERT_TRUE(vaultField);
            vaultField->setFocus();
            // Escape pressed inside a line edit still reaches the dialog and rejects it.
            QTest::keyClick(vaultField, Qt::Key_Escape);
        } else {
            QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        }
        EXPECT_FALSE(dialog->isVisible()) << escape;
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        // Rejecting resets the pending terminal size to the stored 13.
        EXPECT_EQ(dialog->pending().terminalFontSize, 13);
        EXPECT_EQ(settings.state().terminalFontSize, 13);
    }
}

TEST_F(SettingsDialogTest, SectionListSwitchesTheContentAndOpensAtTheRequestedSection)
{
    auto dialog = openDialog(QStringLiteral("terminal"));
    EXPECT_EQ(dialog->section(), SettingsSection::Terminal);
    EXPECT_TRUE(dialog->sectionButton(SettingsSection::Terminal)->isChecked());
    EXPECT_TRUE(shownPage(*dialog)->isAncestorOf(dialog->terminalPage()));

    // The steps visit every section except Terminal, the one the dialog opened at, checking the
    // shown page for each.
    const struct
    {
        SettingsSection section;
        QWidget *page;
    } steps[] = {{SettingsSection::About, dialog->aboutPage()},
                 {SettingsSection::General, dialog->generalPage()},
                 {SettingsSection::Security, dialog->securityPage()},
                 {SettingsSection::Appearance, dialog->appearancePage()}};
    for (const auto &step : steps) {
        QTest::mouseClick(dialog->sectionButton(step.section), Qt::LeftButton);
        EXPECT_EQ(dialog->section(), step.section);
        EXPECT_TRUE(shownPage(*dialog)->isAncestorOf(step.page));
        // After each click, exactly the clicked section's button is checked.
        for (const SettingsSectionEntry &entry : settingsSections())
            EXPECT_EQ(dialog->sectionButton(entry.section)->isChecked(), entry.section == step.section);
    }

    // A name that is none of the five opens the general section.
    dialog->openAt(QStringLiteral("nonsense"));
    EXPECT_EQ(dialog->section(), SettingsSection::General);
}

TEST_F(SettingsDialogTest, EveryEntryOfTheSecuritySectionAsksForTheAuditListAgain)
{
    auto dialog = openDialog(QStringLiteral("general"));
    // Opening at general sends no audit request and does not call the security hook.
    EXPECT_EQ(service.hits("GET", kAuditPath), 0);
    EXPECT_EQ(securityEntries, 0);

    QTest::mouseClick(dialog->sectionButton(SettingsSection::Security), Qt::LeftButton);
    SecurityPage *page = dialog->securityPage();
    // The loading label shows as soon as the section is entered, before any answer arrives.
    EXPECT_TRUE(page->auditLoading()->isVisibleTo(page));
    EXPECT_EQ(page->auditLoading()->text(), QStringLiteral("Testing..."));
    ASSERT_TRUE(waitUntil([&] { return page->auditCards().size() == 2; }));
    EXPECT_FALSE(page->auditLoading()->isVisibleTo(page));
    EXPECT_FALSE(page->auditEmpty()->isVisibleTo(page));
    // The fetch asks for at most 20 entries.
    EXPECT_EQ(service.requests.last().query, QStringLiteral("limit=20"));

    AuditCard *success = page->auditCards().at(0);
    EXPECT_EQ(success->badge()->text(), QStringLiteral("SUCCESS"));
    // The identity line joins user, connection and address, separated by two spaces.
    EXPECT_EQ(success->findChild<QLabel *>(QStringLiteral("auditIdentity"))->text(),
              QStringLiteral("user: u1  conn: c9  ip: 10.0.0.5"));
    EXPECT_EQ(success->detail()->text(), QStringLiteral("first line\nsecond line"));
    AuditCard *blocked = page->auditCards().at(1);
    EXPECT_EQ(blocked->findChild<QLabel *>(QStringLiteral("auditIdentity"))->text(),
              QStringLiteral("user: u1  conn: -  ip: -"));
    EXPECT_FALSE(blocked->detail()->isVisibleTo(blocked));

    // Leaving and re-entering sends a second GET, and the hook count reaches 2, one per entry.
    QTest::mouseClick(dialog->sectionButton(SettingsSection::About), Qt::LeftButton);
    QTest::mouseClick(dialog->sectionButton(SettingsSection::Security), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return service.hits("GET", kAuditPath) == 2; }));
    EXPECT_EQ(securityEntries, 2);
}

TEST_F(SettingsDialogTest, AFailedOrEmptyAnswerShowsTheEmptyBox)
{
    // Four answers that must all end in the empty box: an empty list, a non-success code, an HTTP
    // 500 with a non-JSON body, and data sent as an object instead of an array.
    const std::pair<int, QByteArray> answers[] = {
        {200, envelope("0000", QJsonArray {})},
        {200, envelope("5000", kAudits)},
        {500, "not json"},
        {200, envelope("0000", QJsonObject {{"rows", kAudits}})},
    };
    for (const auto &[status, body] : answers) {
        service.on("GET", kAuditPath, {status, body});
        auto dialog = openDialog(QStringLiteral("security"));
        SecurityPage *page = dialog->securityPage();
        // Each case opens straight at security, so the fetch starts at open. The test waits for
        // loading to end before checking the box.
        EXPECT_TRUE(waitUntil([&] { return !dialog->audits().state().loading; })) << body.toStdString();
        EXPECT_TRUE(page->auditEmpty()->isVisibleTo(page)) << body.toStdString();
        EXPECT_EQ(page->auditEmpty()->text(), QStringLiteral("No audit logs yet"));
        EXPECT_TRUE(page->auditCards().isEmpty());
    }
}

TEST_F(SettingsDialogTest, AnAnswerForAnEarlierVisitOrAClosedDialogIsDropped)
{
    // The first request answers late with one entry; the second at once with none.
    int requests = 0;
    // Each call takes the next request number. Call 1 sleeps 300 ms and returns one row; later
    // calls sleep 10 ms and return an empty list.
    const auto fetch = [&requests]() -> QCoro::Task<ApiEnvelope> {
        const int request = ++requests;
        co_await QCoro::sleepFor(request == 1 ? 300ms : 10ms);
        if (request == 1)
            co_return ApiEnvelope {ApiEnvelope::SUCCESS, {}, QJsonArray {kAudits.first()}};
        co_return ApiEnvelope {ApiEnvelope::SUCCESS, {}, QJsonArray {}};
    };
    auto dialog = openDialog(QStringLiteral("security"), fetch);
    // Leaving security ends the loading state at once, without waiting for the pending answer.
    dialog->setSection(SettingsSection::General);
    EXPECT_FALSE(dialog->audits().state().loading);
    dialog->setSection(SettingsSection::Security);
    ASSERT_TRUE(waitUntil([&] { return !dialog->audits().state().loading; }));
    // Waiting past 300 ms lets the first request's late row arrive. The cards stay empty, so only
    // the answer for the latest visit was kept.
    QTest::qWait(400);
    EXPECT_EQ(requests, 2);
    EXPECT_TRUE(dialog->securityPage()->auditCards().isEmpty());

    // Closing drops the answer too.
    requests = 0;
    dialog->openAt(QStringLiteral("security"));
    dialog->reject();
    QTest::qWait(400);
    EXPECT_TRUE(dialog->audits().state().entries.isEmpty());
}

// Sends press, move and release straight to the grip with explicit global positions, so no real
// cursor is involved. The move carries LeftButton as the held button, which makes it a drag.
void dragGrip(DialogGrip *grip, QPoint movement)
{
    const QPoint start = grip->mapToGlobal(QPoint(5, 5));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(grip, &press);
    const QPoint end = start + movement;
    QMouseEvent move(QEvent::MouseMove, QPointF(grip->mapFromGlobal(end)), QPointF(end), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grip, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(grip->mapFromGlobal(end)), QPointF(end),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grip, &release);
}

TEST_F(SettingsDialogTest, TheGripResizesWithoutUpperBoundButNotUnderTheMinimumAndTheSizeIsKept)
{
    auto dialog = openDialog();
    // The default size is 960x640, and the grip sits one pixel inside the bottom-right corner with
    // the accessible Grip role.
    EXPECT_EQ(dialog->size(), QSize(960, 640));
    ASSERT_TRUE(dialog->grip()->isVisible());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dialog->grip())->role(), QAccessible::Grip);
    EXPECT_EQ(dialog->grip()->geometry().bottomRight(), dialog->rect().bottomRight() - QPoint(1, 1));

    // From 960x640 this drag would give 360x140, but the size is clamped at the 700x460 minimum.
    dragGrip(dialog->grip(), {-600, -500});
    EXPECT_EQ(dialog->size(), QSize(700, 460));
    // From 700x460 the drag gives 1600x500, wider than the 1280 parent window, so there is no
    // upper bound.
    dragGrip(dialog->grip(), {900, 40});
    EXPECT_EQ(dialog->size(), QSize(1600, 500));
    dialog->reject();
    dialog.reset();

    // The new dialog starts at 1600x500, so the dragged size is kept outside the destroyed dialog
    // object.
    auto reopened = openDialog();
    EXPECT_EQ(reopened->size(), QSize(1600, 500));
}

TEST_F(SettingsDialogTest, ANarrowWindowGetsTheCompactPresentation)
{
    // At 700 wide the dialog switches to compact mode: it covers the parent window's global
    // geometry and hides the grip.
    window.resize(700, 800);
    auto dialog = openDialog(QStringLiteral("appearance"));
    EXPECT_TRUE(dialog->isCompact());
    EXPECT_EQ(dialog->geometry(), QRect(window.mapToGlobal(QPoint(0, 0)), window.size()));
    EXPECT_FALSE(dialog->grip()->isVisible());
    // The sections run in a row above the content; the themes one per row.
    const SectionButton *general = dialog->sectionButton(SettingsSection::General);
    const SectionButton *about = dialog->sectionButton(SettingsSection::About);
    // Equal y positions mean the section buttons are laid out in one row.
    EXPECT_EQ(general->y(), about->y());
    EXPECT_LT(dialog->sectionList()->geometry().bottom(),
              shownPage(*dialog)->mapTo(dialog.get(), QPoint()).y());
    const QList<ThemeCard *> &cards = dialog->appearancePage()->themeCards();
    // Equal x positions mean the theme cards are stacked one per row.
    EXPECT_EQ(cards[0]->x(), cards[1]->x());
    test::saveScreenshot(dialog.get(), QStringLiteral("settings-compact-appearance-dark"));

    // Widening the same dialog leaves compact mode and restores the default 960x640, the fixed
    // list width and the column layout.
    window.resize(1280, 800);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->isCompact());
    EXPECT_EQ(dialog->size(), QSize(960, 640));
    EXPECT_EQ(dialog->sectionList()->width(), SettingsDialog::SECTION_LIST_WIDTH);
    EXPECT_LT(general->y(), about->y());
    EXPECT_EQ(cards[0]->y(), cards[1]->y());
}

TEST_F(SettingsDialogTest, AboutLinksOpenTheWebPagesInTheLanguage)
{
    auto dialog = openDialog(QStringLiteral("about"));
    const QList<LinkRow *> &links = dialog->aboutPage()->links();
    // The harness collects each URL that would be opened, so three clicks must leave three
    // entries.
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[1]->accessibleName(), QStringLiteral("Privacy Policy"));
    for (LinkRow *link : links)
        QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(harness.openedUrls.size(), 3);
    const QStringList paths {QStringLiteral("/"), QStringLiteral("/privacy-policy"),
                             QStringLiteral("/terms-of-service")};
    // Each URL must equal the profile's web page URL for en-US with the matching path, in link
    // order.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(harness.openedUrls[i].toString(),
                  harness.profile->webPageUrl(QStringLiteral("en-US"), paths[i]));
    EXPECT_EQ(dialog->aboutPage()->findChild<QLabel *>(QStringLiteral("aboutVersion"))->text(),
              QStringLiteral("0.1.0"));
    // Outside the desktop host there are no in-app updates, so no update row.
    EXPECT_EQ(dialog->aboutPage()->updateButton(), nullptr);
}

TEST_F(SettingsDialogTest, TheUpdateCheckShowsItsOutcomeAndOutlivesTheDialog)
{
    // A separate runtime profile is built with the updater enabled, direct distribution, a host
    // bridge and an opener that returns true, which makes in-app updates available. The other
    // context members are reused.
    host::HostBridge bridge;
    BuildSettings build;
    build.updaterEnabled = QStringLiteral("true");
    build.distribution = QStringLiteral("direct");
    const RuntimeProfile profile(build, harness.storage, &bridge, [](const QUrl &) { return true; });
    ASSERT_TRUE(profile.inAppUpdatesAvailable());
    SettingsDialogContext withUpdates = context();
    auto dialog = std::make_unique<SettingsDialog>(
        SettingsDialogContext {withUpdates.language, withUpdates.themes, withUpdates.settings, profile,
                               memory, withUpdates.fetchAudits},
        QStringLiteral("about"), &window);
    dialog->open();
    QPushButton *check = dialog->aboutPage()->updateButton();
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), QStringLiteral("Check for updates"));

    // The next check answers with an error status and the detail "disk full".
    updateAnswers = {{QStringLiteral("error"), {}, QStringLiteral("disk full")}};
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_EQ(check->text(), QStringLiteral("Checking..."));
    EXPECT_FALSE(check->isEnabled());
    // The button is disabled and labeled "Checking..." while a check runs. Its re-enabling marks
    // the end of the check.
    ASSERT_TRUE(waitUntil([&] { return check->isEnabled(); }));
    EXPECT_EQ(dialog->aboutPage()->updateMessage()->text(),
              QStringLiteral("Failed to check for updates: disk full"));

    // A check started before closing is seen at the next opening.
    updateAnswers = {{QStringLiteral("none"), {}, {}}};
    QTest::mouseClick(check, Qt::LeftButton);
    dialog->reject();
    dialog.reset();
    QTest::qWait(50);
    SettingsDialog again(SettingsDialogContext {withUpdates.language, withUpdates.themes,
                                                withUpdates.settings, profile, memory,
                                                withUpdates.fetchAudits},
                         QStringLiteral("about"), &window);
    EXPECT_EQ(again.aboutPage()->updateMessage()->text(), QStringLiteral("You are on the latest version"));
}

TEST(UpdateMessage, SaysWhatTheCheckFound)
{
    // Maps each key to "<key>", so the expected strings show which key updateMessage picks. For
    // errors, the detail follows after ": ".
    const auto text = [](const QString &key) { return QStringLiteral("<%1>").arg(key); };
    const std::pair<UpdateResult, QString> cases[] = {
        {{QStringLiteral("none"), {}, {}}, QStringLiteral("<updateNone>")},
        {{QStringLiteral("installed"), QStringLiteral("0.2.0"), {}}, QStringLiteral("<updateInstalled>")},
        {{QStringLiteral("unsupported"), {}, {}}, QStringLiteral("<updateUnsupported>")},
        {{QStringLiteral("error"), {}, QStringLiteral("offline")}, QStringLiteral("<updateFailed>: offline")},
    };
    for (const auto &[outcome, expected] : cases)
        EXPECT_EQ(updateMessage(outcome, text), expected) << outcome.status.toStdString();
}

TEST(TerminalFontChoices, OfferTheInstalledMonospaceFamiliesWithThePreferredOnesFirst)
{
    // Two installed names extend a preferred family with an extra word. The expected lists leave
    // both out: the preferred families come first in their own order, then the other installed
    // ones.
    const QStringList installed {QStringLiteral("Noto Mono"),
                                 QStringLiteral("Fira Code"),
                                 QStringLiteral("JetBrains Mono Light"),
                                 QStringLiteral("DejaVu Sans Mono"),
                                 QStringLiteral("JetBrains Mono"),
                                 QStringLiteral("Fira Code Retina")};
    const struct
    {
        QStringList installed;
        QString current;
        QStringList expected;
    } cases[] = {
        {installed,
         QStringLiteral("Fira Code"),
         {"JetBrains Mono", "Fira Code", "DejaVu Sans Mono", "Noto Mono"}},
        // A stored family that is not installed stays visible, first.
        {installed,
         QStringLiteral("Menlo"),
         {"Menlo", "JetBrains Mono", "Fira Code", "DejaVu Sans Mono", "Noto Mono"}},
        {{}, QStringLiteral("JetBrains Mono"), preferredTerminalFamilies()},
    };
    for (const auto &item : cases)
        EXPECT_EQ(terminalFontChoices(item.installed, item.current), item.expected)
            << item.current.toStdString();
}

TEST_F(SettingsDialogTest, Screenshots)
{
    // Without the cloud sync block, as in a build that lacks it.
    withVaultBlock = false;
    // Every section is captured in both themes. Waiting for loading to end keeps the security
    // capture free of the loading label.
    for (const QString &theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
        themes.setTheme(theme);
        for (const SettingsSectionEntry &entry : settingsSections()) {
            auto dialog = openDialog(entry.name);
            ASSERT_TRUE(waitUntil([&] { return !dialog->audits().state().loading; }));
            test::saveScreenshot(dialog.get(), QStringLiteral("settings-%1-%2").arg(entry.name, theme));
        }
    }
    // The theme stays light from the last loop pass, which is why these captures carry "light-zh".
    harness.language->setLanguage(QStringLiteral("zh-CN"));
    for (const QString &section : {QStringLiteral("general"), QStringLiteral("security")}) {
        auto dialog = openDialog(section);
        ASSERT_TRUE(waitUntil([&] { return !dialog->audits().state().loading; }));
        test::saveScreenshot(dialog.get(), QStringLiteral("settings-%1-light-zh").arg(section));
    }
    // A phone-sized window: the section row scrolls sideways.
    window.resize(420, 760);
    auto compact = openDialog(QStringLiteral("terminal"));
    test::saveScreenshot(compact.get(), QStringLiteral("settings-compact-terminal-light-zh"));
}

} // namespace
