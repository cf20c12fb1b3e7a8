/*
 * Checks which links openExternalLink hands to the profile's URL opener and which it leaves to the
 * calling view. The profile's opener records each URL instead of launching anything, so every test
 * compares the record. The first test runs a table of links with an optional base URL: web, mail
 * and phone links open, a relative link resolved against a web base opens, and any other scheme or
 * an asset-relative path is refused. The second test checks that routeExternalLinks turns off a
 * label's and a text browser's own link opening and sends their link signals through the same
 * rule, passing the rest to a callback.
 */
#include "profile/ExternalLinks.h"

#include "profile/RuntimeProfile.h"
#include "storage/MemoryKeyValueStorage.h"

#include <QLabel>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace brivane::client {
namespace {

class ExternalLinksTest : public ::testing::Test
{
protected:
    // The members follow declaration order: the opener lambda captures this and appends to
    // m_opened, so the list must exist before the profile.
    MemoryKeyValueStorage m_storage;
    QStringList m_opened;
    // The opener records the fully encoded form and reports success, so encoding shows in the
    // expectations, such as the space in "a b" becoming "%20".
    RuntimeProfile m_profile {BuildSettings::fromBuild(), m_storage, nullptr, [this](const QUrl &url) {
                                  m_opened << url.toString(QUrl::FullyEncoded);
                                  return true;
                              }};
};

TEST_F(ExternalLinksTest, OnlyWebMailAndPhoneLinksLeaveTheClient)
{
    const QUrl appPage(QStringLiteral("brivane-asset://app/index.html"));
    const QUrl webPage(QStringLiteral("https://brivane.org/docs/"));
    // Traced rows: an upper-case "HTTP" scheme is opened with the scheme lower-cased. "guide.html"
    // against the web base resolves under "/docs/" and opens. "/terms.html" is refused both
    // against the asset base and with no base. file, javascript and custom-scheme links are
    // refused.
    const struct
    {
        QString link;
        QUrl base;
        QString opened; // empty: left to the view
    } cases[] = {
        {QStringLiteral("https://brivane.org/terms-of-service"), appPage,
         QStringLiteral("https://brivane.org/terms-of-service")},
        {QStringLiteral("HTTP://example.com/a b"), {}, QStringLiteral("http://example.com/a%20b")},
        {QStringLiteral("mailto:ops@example.com"), appPage, QStringLiteral("mailto:ops@example.com")},
        {QStringLiteral("tel:+4930123"), {}, QStringLiteral("tel:+4930123")},
        {QStringLiteral("guide.html"), webPage, QStringLiteral("https://brivane.org/docs/guide.html")},
        {QStringLiteral("/terms.html"), appPage, {}},
        {QStringLiteral("/terms.html"), {}, {}},
        {QStringLiteral("#section"), appPage, {}},
        {QStringLiteral("file:///etc/passwd"), appPage, {}},
        {QStringLiteral("javascript:alert(1)"), appPage, {}},
        {QStringLiteral("corvane://auth/callback?token=x"), appPage, {}},
    };
    for (const auto &c : cases) {
        // The record is cleared per case so a URL opened by an earlier row cannot satisfy this
        // one.
        m_opened.clear();
        const bool handled = openExternalLink(m_profile, c.link, c.base);
        // The call reports handled exactly when a URL is expected at the opener.
        EXPECT_EQ(handled, !c.opened.isEmpty()) << c.link.toStdString();
        EXPECT_EQ(m_opened, c.opened.isEmpty() ? QStringList() : QStringList {c.opened})
            << c.link.toStdString();
    }
}

TEST_F(ExternalLinksTest, RoutedViewsOpenExternalLinksAndLeaveTheRestToTheView)
{
    QList<QUrl> leftToView;
    const auto keep = [&leftToView](const QUrl &url) { leftToView << url; };

    QLabel label;
    label.setText(QStringLiteral("<a href=\"https://brivane.org/\">site</a>"));
    label.setOpenExternalLinks(true);
    // The label is routed with the asset page as base, so its non-external "/terms.html" reaches
    // the callback already resolved to the asset scheme, as the final expectation shows.
    routeExternalLinks(&label, m_profile, QUrl(QStringLiteral("brivane-asset://app/index.html")), keep);
    EXPECT_FALSE(label.openExternalLinks());
    Q_EMIT label.linkActivated(QStringLiteral("https://brivane.org/"));
    Q_EMIT label.linkActivated(QStringLiteral("/terms.html"));

    QTextBrowser browser;
    browser.setOpenExternalLinks(true);
    // The browser is routed without a base, so "/privacy.html" reaches the callback unchanged.
    routeExternalLinks(&browser, m_profile, keep);
    EXPECT_FALSE(browser.openExternalLinks());
    // Both flags are cleared, so the browser neither opens external links nor follows internal
    // ones on its own; every click goes through the routed handler.
    EXPECT_FALSE(browser.openLinks());
    Q_EMIT browser.anchorClicked(QUrl(QStringLiteral("mailto:ops@example.com")));
    Q_EMIT browser.anchorClicked(QUrl(QStringLiteral("/privacy.html")));

    // Only the two external links reach the opener, in the order their signals were emitted.
    EXPECT_EQ(
        m_opened,
        (QStringList {QStringLiteral("https://brivane.org/"), QStringLiteral("mailto:ops@example.com")}));
    EXPECT_EQ(leftToView,
              (QList<QUrl> {QUrl(QStringLiteral("brivane-asset://app/terms.html")),
                            QUrl(QStringLiteral("/privacy.html"))}));
}

} // namespace
} // namespace brivane::client
