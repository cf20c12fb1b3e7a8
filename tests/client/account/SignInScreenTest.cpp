// The sign-in screen with a real account store whose service sits on a closed loopback port and whose web
// site is a scriptable fake.
#include "views/SignInScreen.h"

#include "api/ApiClient.h"
#include "api/ServiceSession.h"
#include "i18n/LanguageStore.h"
#include "profile/RuntimeProfile.h"
#include "session/AccountStore.h"
#include "storage/MemoryKeyValueStorage.h"
#include "support/FakeService.h"
#include "support/Screenshot.h"
#include "theme/AppSettingsStore.h"
#include "theme/AppearanceController.h"
#include "theme/ThemeStore.h"
#include "views/HandoffLinkHelp.h"
#include "views/LockedPreview.h"
#include "views/SignInCard.h"
#include "views/SignedOutView.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <memory>

using namespace brivane::client;

namespace {

// Label of the idle button. The tests compare the button text with it to tell the resting state
// from the waiting one.
const QString kContinue = QStringLiteral("Continue with Brivane Account");
// Label the button shows while a hand-off is waiting. In that state the button is also disabled,
// so a real click on it does nothing.
const QString kProcessing = QStringLiteral("Processing...");
// Message the error box must show once the fake clock has passed AccountStore::HANDOFF_LIMIT_MS
// and the next poll notices it.
const QString kTimedOut = QStringLiteral("Brivane Web sign-in timed out. Please try again.");

// Returns a loopback URL whose port nothing is listening on. Asking for port 0 lets the system
// pick a free port, and closing the probe releases it. The service base URL therefore refuses
// connections, so service calls such as account.login fail instead of reaching anything.
QString closedLoopbackUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Points the service at the closed port and the web site at the fake. Only the hand-off polls and
// exchanges, which go to webUrl, get scripted answers.
BuildSettings unreachableServiceWithWebAt(const QString &webUrl)
{
    BuildSettings settings;
    settings.edition = QStringLiteral("international");
    settings.serverUrl = closedLoopbackUrl();
    settings.webUrl = webUrl;
    return settings;
}

// One path serves both steps: GET is the poll that reports pending or ready, and POST exchanges
// the pasted code. The tests count each method separately with web.hits.
constexpr auto kHandoffPath = "/api/corvane-server/auth/desktop-session";

// Returns an empty string when the URL has no request_id item. The tests use it to check that
// every hand-off carries its own id.
QString requestIdOf(const QUrl &url)
{
    return QUrlQuery(url).queryItemValue(QStringLiteral("request_id"));
}

// Members are built in declaration order, and that order is needed. web must exist before settings
// reads web.baseUrl(), profile before the api lambda and allow list read it, and the stores before
// the view that uses them.
struct SignInFixture : ::testing::Test
{
    MemoryKeyValueStorage storage;
    brivane::test::FakeService web;
    BuildSettings settings = unreachableServiceWithWebAt(web.baseUrl());
    QList<QUrl> opened;
    // Instead of launching a browser, the open-URL callback records each URL and reports success.
    // opened.size() is therefore the number of hand-offs started, and opened.last() holds the
    // current request id.
    RuntimeProfile profile{settings, storage, nullptr, [this](const QUrl &url) {
                               opened.append(url);
                               return true;
                           }};
    LanguageStore language{storage, true};
    ThemeStore themes{storage};
    AppSettingsStore appSettings{storage};
    AppearanceController appearance{*qApp, themes, appSettings};
    ServiceSession session{nullptr, storage};
    // The base URL lambda is read on every request. The allow list, by contrast, is fixed here
    // from the service and web bases.
    ApiClient api{[this] { return profile.serviceBaseUrl(); },
                  OriginAllowList(profile.serviceBaseUrl(), profile.webBaseUrl()), session};
    AccountStore account{api, profile, storage, language};
    // Fake clock handed to the store through setClock. Tests move it forward to cross
    // HANDOFF_LIMIT_MS or LINK_OVERDUE_MS without really waiting.
    qint64 now = 1'000'000;
    QWidget window; // a fixed top-level, so that resizing the view is immediate
    // Held by pointer so that GoingAwayCancelsTheHandoff can destroy the view while a hand-off is
    // still pending.
    std::unique_ptr<SignedOutView> view;

    SignInFixture()
    {
        // Default reply: every poll sees "pending", so a hand-off stays open until the clock
        // passes its limit or a test scripts "ready".
        web.on("GET", kHandoffPath, {200, R"({"code":1,"info":"pending"})"});
        account.setClock([this] { return now; });
        // A short poll interval lets each qWaitFor below see the next poll well inside its 5000
        // timeout.
        account.setPollInterval(5);
        view = std::make_unique<SignedOutView>(account, language, themes, &window);
        // The window is as wide as the widest case (1600), so every view width the tests set fits
        // inside it.
        window.resize(1600, 900);
    }

    void showAt(int width, int height = 760)
    {
        view->resize(width, height);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    SignInScreen &screen() { return *view->screen(); }
    SignInCard &card() { return *screen().card(); }
    QPushButton &button() { return *card().signInButton(); }
    QLabel &errorBox() { return *card().errorBox(); }
    // A real mouse click, not a direct call. A click on the disabled button is ignored, and the
    // second press in the first test relies on that.
    void press() { QTest::mouseClick(&button(), Qt::LeftButton); }
    // Moves the clock one unit past the limit. For example, 1'000'000 becomes 1'000'000 +
    // HANDOFF_LIMIT_MS + 1, so the next poll finds the hand-off expired.
    void outlastTheHandoff() { now += AccountStore::HANDOFF_LIMIT_MS + 1; }
    HandoffLinkHelp &help() { return *screen().linkHelp(); }
    // The web page reports the sign-in, and no link arrives for the time the screen waits for one.
    void signInOnThePageWithoutALink()
    {
        web.on("GET", kHandoffPath, {200, R"({"code":1,"info":"ready"})"});
        // Snapshot of the poll count taken after the reply was switched to "ready".
        const int seen = web.hits("GET", kHandoffPath);
        // Waits for two more polls, not one, because the first may already have been answered with
        // the old "pending" reply. The second poll is certain to have seen "ready".
        ASSERT_TRUE(QTest::qWaitFor([&] { return web.hits("GET", kHandoffPath) > seen + 1; }, 5000));
        EXPECT_FALSE(help().isVisible()) << "not before the wait is over";
        // Exactly LINK_OVERDUE_MS after the last check, the screen gives up waiting for the link
        // and shows the paste help.
        now += AccountStore::LINK_OVERDUE_MS;
        ASSERT_TRUE(QTest::qWaitFor([&] { return help().isVisible(); }, 5000));
    }
    // Builds the link the page would show. It reuses the request id of the last opened URL, so the
    // link matches the hand-off now under way.
    QString linkOfThePage() const
    {
        return QStringLiteral("corvane://auth/callback?request_id=%1&code=the-code")
            .arg(requestIdOf(opened.last()));
    }
    void paste(const QString &link)
    {
        // Clearing first makes a second paste replace the earlier text instead of adding to it.
        // The Return key then submits the field.
        help().linkField()->clear();
        QTest::keyClicks(help().linkField(), link);
        QTest::keyClick(help().linkField(), Qt::Key_Return);
    }
};

TEST_F(SignInFixture, PressingWaitsOpensTheWebPageOnceAndIgnoresASecondPress)
{
    showAt(1180);
    EXPECT_EQ(button().text(), kContinue);
    EXPECT_TRUE(button().isEnabled());
    EXPECT_FALSE(errorBox().isVisible());

    // Starting a hand-off switches the screen to waiting and opens the /desktop-auth page with a
    // non-empty request id.
    press();
    EXPECT_TRUE(screen().state().waiting);
    EXPECT_EQ(button().text(), kProcessing);
    EXPECT_FALSE(button().isEnabled());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].path(), QStringLiteral("/desktop-auth"));
    EXPECT_FALSE(requestIdOf(opened[0]).isEmpty());

    // The button is disabled now, so this click reaches nothing. The count of opened URLs stays at
    // one while the hand-off is still pending.
    press();
    EXPECT_EQ(opened.size(), 1) << "a waiting screen cannot start a second hand-off";
    EXPECT_TRUE(account.handoffPending());
}

TEST_F(SignInFixture, TimeOutShowsTheMessageAndTheNextPressStartsAFreshHandoff)
{
    showAt(1180);
    press();
    // Only the clock moves here. The screen stops waiting when the next poll, after about five
    // units, reads it.
    outlastTheHandoff();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !screen().state().waiting; }, 5000));

    EXPECT_TRUE(errorBox().isVisible());
    EXPECT_EQ(errorBox().text(), kTimedOut);
    EXPECT_EQ(button().text(), kContinue);
    EXPECT_TRUE(button().isEnabled());
    EXPECT_FALSE(account.handoffPending());

    // A new press opens a second page with a different request id, so a stale page cannot complete
    // the new attempt.
    press();
    EXPECT_FALSE(errorBox().isVisible()) << "pressing clears the screen's own error";
    EXPECT_EQ(button().text(), kProcessing);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_NE(requestIdOf(opened[0]), requestIdOf(opened[1]));
}

TEST_F(SignInFixture, ErrorBoxShowsTheStoreErrorAndPrefersTheScreensOwn)
{
    showAt(1180);
    // The login goes to the closed service port. While the request is in flight the store reports
    // loading, and the button is disabled although its label stays kContinue.
    auto login = account.login(QStringLiteral("a@example.com"), QStringLiteral("pw"));
    EXPECT_TRUE(account.state().loading);
    EXPECT_FALSE(button().isEnabled()) << "disabled while the store is loading";
    EXPECT_EQ(button().text(), kContinue);
    // waitFor runs the event loop until the failed login has finished and set the store's error.
    QCoro::waitFor(std::move(login));

    ASSERT_TRUE(account.state().error.has_value());
    EXPECT_TRUE(button().isEnabled());
    EXPECT_TRUE(errorBox().isVisible());
    EXPECT_EQ(errorBox().text(), *account.state().error);

    press();
    EXPECT_FALSE(account.state().error.has_value()) << "pressing clears the store's error";
    EXPECT_FALSE(errorBox().isVisible());

    // A hand-off timeout followed by another failing login leaves both kinds of error set. The box
    // still shows the screen's own timeout message, so that message wins over the store's error.
    outlastTheHandoff();
    ASSERT_TRUE(QTest::qWaitFor([this] { return errorBox().isVisible(); }, 5000));
    QCoro::waitFor(account.login(QStringLiteral("a@example.com"), QStringLiteral("pw")));
    ASSERT_TRUE(account.state().error.has_value());
    EXPECT_EQ(errorBox().text(), kTimedOut);
}

TEST_F(SignInFixture, ArrangementFollowsTheWidth)
{
    struct Case
    {
        int width;
        SignInCard::Variant variant;
        int cardWidth;
    };
    // Each row gives a width, the layout expected at it and the card width. The layout switches
    // between 767 and 768. Below 408 the single-column card takes the full width, so a width of
    // 360 gives a card of 360.
    const Case cases[] = {
        {360, SignInCard::Variant::SingleColumn, 360},
        {700, SignInCard::Variant::SingleColumn, 408},
        {767, SignInCard::Variant::SingleColumn, 408},
        {768, SignInCard::Variant::TwoColumn, 704},
        {1180, SignInCard::Variant::TwoColumn, 880},
        {1600, SignInCard::Variant::TwoColumn, 880},
    };
    showAt(1180);
    for (const Case &c : cases) {
        view->resize(c.width, 760);
        const QRect card = screen().cardGeometry();
        EXPECT_EQ(screen().card()->variant(), c.variant) << c.width;
        EXPECT_EQ(card.width(), c.cardWidth) << c.width;
        // QRect::right() is left + width - 1, so the right margin is c.width - right - 1. A
        // one-pixel difference between the margins allows for an odd leftover width.
        EXPECT_LE(std::abs(card.left() - (c.width - card.right() - 1)), 1) << "centred at " << c.width;
        if (c.variant == SignInCard::Variant::SingleColumn) {
            EXPECT_EQ(card.top(), 0) << c.width;
            EXPECT_EQ(card.height(), 760) << "fills the window height at " << c.width;
        } else {
            EXPECT_GE(card.height(), SignInCard::MIN_HEIGHT) << c.width;
            // The action column is found by its object name and must keep the fixed
            // ACTION_COLUMN_WIDTH in every two-column width.
            EXPECT_EQ(screen().card()->findChild<QWidget *>(QStringLiteral("signInActionColumn"))->width(),
                      SignInCard::ACTION_COLUMN_WIDTH);
        }
    }
}

TEST_F(SignInFixture, SwitchingArrangementKeepsTheWait)
{
    showAt(700);
    ASSERT_EQ(card().variant(), SignInCard::Variant::SingleColumn);
    press();

    // The widths 768, 767 and 1180 cross the breakpoint in both directions, so the card is rebuilt
    // twice. Each time it must take over the waiting state.
    for (const int width : {768, 767, 1180}) {
        view->resize(width, 760);
        EXPECT_EQ(card().variant(), width > 767 ? SignInCard::Variant::TwoColumn
                                                : SignInCard::Variant::SingleColumn);
        EXPECT_TRUE(screen().state().waiting) << width;
        EXPECT_EQ(button().text(), kProcessing) << width;
        EXPECT_FALSE(button().isEnabled()) << width;
        EXPECT_TRUE(account.handoffPending()) << "the rebuilt card must not cancel the hand-off";
    }
    // No rebuild opened a page: the count is still the one from the press before the loop.
    EXPECT_EQ(opened.size(), 1);

    outlastTheHandoff();
    ASSERT_TRUE(QTest::qWaitFor([this] { return errorBox().isVisible(); }, 5000));
    // The timeout error is shown in the wide layout, then the view switches back to the single
    // column.
    view->resize(700, 760);
    EXPECT_EQ(errorBox().text(), kTimedOut) << "the error survives a switch too";
    EXPECT_TRUE(errorBox().isVisible());
}

TEST_F(SignInFixture, GoingAwayCancelsTheHandoff)
{
    showAt(1180);
    press();
    ASSERT_TRUE(account.handoffPending());

    // Hiding the view cancels the hand-off at once and resets the screen's waiting flag without
    // waiting for a poll.
    view->hide();
    EXPECT_FALSE(account.handoffPending());
    EXPECT_FALSE(screen().state().waiting);

    view->show();
    EXPECT_TRUE(button().isEnabled());
    press();
    EXPECT_EQ(opened.size(), 2);
    ASSERT_TRUE(account.handoffPending());

    // Destroying the view with a hand-off pending must cancel it before the screen goes away.
    view.reset();
    EXPECT_FALSE(account.handoffPending());
    outlastTheHandoff();
    QTest::qWait(50); // a cancelled poll must not call back into the destroyed screen
}

TEST_F(SignInFixture, AnnouncedAsAModalDialogAndFollowsTheLanguage)
{
    showAt(1180);
    // The screen itself is exposed to assistive tools as a modal dialog with a translated name.
    QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(&screen());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_TRUE(dialog->state().modal);
    EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Brivane secure sign-in"));

    // The locked preview behind the card is kept out of reach: invisible to assistive tools,
    // unable to take focus and letting mouse events pass through.
    QAccessibleInterface *preview = QAccessible::queryAccessibleInterface(view->preview());
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->state().invisible);
    EXPECT_EQ(view->preview()->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(view->preview()->testAttribute(Qt::WA_TransparentForMouseEvents));

    press();
    // Changing the language during a wait re-translates the dialog name and the button label. The
    // button stays disabled, so the waiting state survives the change.
    language.setLanguage(QStringLiteral("zh-CN"));
    EXPECT_EQ(dialog->text(QAccessible::Name), QString::fromUtf8("Brivane 安全登录"));
    EXPECT_EQ(button().text(), QString::fromUtf8("处理中..."));
    EXPECT_FALSE(button().isEnabled());
}

TEST_F(SignInFixture, PaintsWithTheCurrentTheme)
{
    showAt(1180);
    // Samples a pixel 40 px in from the card's top-right corner. At width 1180 that point lies
    // inside the action column of the two-column layout.
    const auto actionColumnColour = [this] {
        const QImage image = card().grab().toImage();
        return image.pixelColor(image.width() - 40, 40);
    };
    EXPECT_EQ(actionColumnColour(), themes.colors().bgPrimary.color);
    themes.setTheme(QStringLiteral("light"));
    // After switching to the light theme, the same pixel must be repainted white without reshowing
    // the view.
    EXPECT_EQ(actionColumnColour(), QColor(QStringLiteral("#ffffff")));
}

TEST_F(SignInFixture, ReadyWithoutALinkOffersThePasteFieldWhichTakesOnlyThisHandoffsLink)
{
    showAt(1180);
    press();
    signInOnThePageWithoutALink();
    EXPECT_EQ(help().linkField()->accessibleName(), QStringLiteral("Sign-in link from the browser page"));
    EXPECT_EQ(help().submitButton()->accessibleName(), QStringLiteral("Continue"));
    EXPECT_FALSE(help().submitButton()->isEnabled()) << "nothing pasted yet";
    // The first QLabel inside the help must have a visible parent.
    EXPECT_TRUE(help().findChild<QLabel *>()->parentWidget()->isVisible());

    // This link is well formed, but its request id is not the current hand-off's, so the screen
    // rejects it locally. The POST count of 0 below shows nothing was sent.
    paste(QStringLiteral("corvane://auth/callback?request_id=6f1c2b8e-0d4a-4c3a-9e2f-1b2c3d4e5f60&code=c"));
    EXPECT_TRUE(help().rejectedNote()->isVisible());
    EXPECT_EQ(help().rejectedNote()->text(),
              QStringLiteral(
                  "This is not the sign-in link of this attempt. Copy the link shown on the browser page."));
    EXPECT_EQ(web.hits("POST", kHandoffPath), 0);

    // A successful exchange is scripted only now, so that only the correct link could have reached
    // it.
    web.on("POST", kHandoffPath, {200, R"({"code":0,"data":{"accessToken":"tok","email":"a@b"}})"});
    paste(linkOfThePage());
    ASSERT_TRUE(QTest::qWaitFor([this] { return account.state().isAuthenticated; }, 5000));
    EXPECT_EQ(web.hits("POST", kHandoffPath), 1);
}

TEST_F(SignInFixture, ARefusedCodeShowsTheFailureAndLetsTheUserStartAgain)
{
    showAt(700);
    press();
    signInOnThePageWithoutALink();
    // The service refuses the code with a 400. The screen must end the wait, hide the paste help
    // and show its own failure message.
    web.on("POST", kHandoffPath, {400, R"({"code":1,"info":"invalid"})"});
    paste(linkOfThePage());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !screen().state().waiting; }, 5000));
    EXPECT_EQ(errorBox().text(),
              QStringLiteral("The sign-in could not be completed. Please start it again."));
    EXPECT_TRUE(errorBox().isVisible());
    EXPECT_FALSE(help().isVisible());
    EXPECT_EQ(button().text(), kContinue);
    EXPECT_TRUE(button().isEnabled());
    EXPECT_FALSE(account.state().isAuthenticated);
}

TEST_F(SignInFixture, Screenshots)
{
    // After this loop the theme is light, which is why the error screenshots below are named
    // "light".
    for (const char *theme : {"dark", "light"}) {
        themes.setTheme(QString::fromLatin1(theme));
        showAt(1180);
        brivane::test::saveScreenshot(view.get(), QStringLiteral("signin-wide-") + QLatin1String(theme));
        view->resize(700, 760);
        brivane::test::saveScreenshot(view.get(), QStringLiteral("signin-compact-") + QLatin1String(theme));
    }
    view->resize(1180, 760);
    press();
    outlastTheHandoff();
    ASSERT_TRUE(QTest::qWaitFor([this] { return errorBox().isVisible(); }, 5000));
    brivane::test::saveScreenshot(view.get(), QStringLiteral("signin-wide-error-light"));
    view->resize(700, 760);
    brivane::test::saveScreenshot(view.get(), QStringLiteral("signin-compact-error-light"));

    // Signed in on the page, but no link arrived.
    view->resize(1180, 760);
    // A second hand-off is started, and this time it reaches the point where the paste help is
    // shown.
    press();
    signInOnThePageWithoutALink();
    // This loop ends on the dark theme, so the refused-link screenshots are named "dark".
    for (const char *theme : {"light", "dark"}) {
        themes.setTheme(QString::fromLatin1(theme));
        view->resize(1180, 760);
        brivane::test::saveScreenshot(view.get(),
                                      QStringLiteral("signin-wide-no-link-") + QLatin1String(theme));
        view->resize(700, 760);
        brivane::test::saveScreenshot(view.get(),
                                      QStringLiteral("signin-compact-no-link-") + QLatin1String(theme));
    }
    // A request id that does not match makes the rejected note appear in the screenshots that
    // follow.
    paste(QStringLiteral("corvane://auth/callback?request_id=other-request&code=c"));
    brivane::test::saveScreenshot(view.get(), QStringLiteral("signin-compact-no-link-refused-dark"));
    view->resize(1180, 760);
    brivane::test::saveScreenshot(view.get(), QStringLiteral("signin-wide-no-link-refused-dark"));
}

} // namespace
