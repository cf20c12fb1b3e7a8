/*
 * Exercises the opener bridge operations through HostBridge, with the system opener replaced by a
 * recording callback so nothing is launched. open_url is checked both by the window's permission
 * scope and by the handler's own scheme check. The tests compare the URLs and folders handed to
 * the system, in order. reveal_item_in_dir must validate all its paths before it opens any
 * containing folder.
 */
#include "services/Opener.h"

#include "WindowPermissions.h"
#include "bridge/HostBridge.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brivane::host;

namespace {

class OpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fake records every URL the handler passes on and reports success or failure
        // according to systemAccepts, which a test may flip before invoking.
        registerOpener(bridge, [this](const QUrl &url) {
            opened.append(url);
            return systemAccepts;
        });
        // Each test starts with the permissions the real window gets from the built-in
        // configuration.
        bridge.setPermissions(brivane::test::windowPermissions());
    }

    brivane::Result<QJsonValue> openUrl(const QString &url)
    {
        return bridge.invoke(QStringLiteral("opener.open_url"), {{QStringLiteral("url"), url}});
    }

    brivane::Result<QJsonValue> reveal(const QStringList &paths)
    {
        return bridge.invoke(QStringLiteral("opener.reveal_item_in_dir"),
                             {{QStringLiteral("paths"), QJsonArray::fromStringList(paths)}});
    }

    HostBridge bridge;
    QList<QUrl> opened;
    bool systemAccepts = true;
};

TEST_F(OpenerTest, RefusesUrlsOutsideTheScopeAtThePermissionSetAndAgainInTheHandler)
{
    struct Case
    {
        const char *url;
        bool matchesScopePattern; // the permission set's globs alone let it through
    };
    // Only "mailto:" gets past the scope globs, yet the handler still refuses it; every other case
    // must fail at the scope check.
    const Case cases[] = {
        {"file:///etc/passwd", false}, {"javascript:alert(document.cookie)", false},
        {"corvane://x", false},        {"data:text/html,<b>x</b>", false},
        {"/terms.html", false},        {"ftp://example.org/", false},
        {"http:/no-host", false},      {"mailto:", true},
    };
    // Allows the operation with no URL scope, leaving the handler's check as the only barrier.
    PermissionSet unscoped;
    unscoped.allow(QStringLiteral("opener.open_url"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        const QString url = QString::fromUtf8(c.url);
        // Reset on each pass because the previous pass left the unscoped set in place.
        bridge.setPermissions(brivane::test::windowPermissions());
        auto scoped = openUrl(url);
        ASSERT_FALSE(scoped.ok());
        // For the one case the globs let through, the scoped call's error comes from the handler
        // instead, so the scope message is absent.
        EXPECT_EQ(scoped.error().contains("outside the permitted scope"), !c.matchesScopePattern);

        // The handler's own check holds even where a permission set lets the URL through.
        bridge.setPermissions(unscoped);
        auto handled = openUrl(url);
        ASSERT_FALSE(handled.ok());
        EXPECT_EQ(handled.error(), "the opener opens only mailto:, tel:, http: and https: URLs");
    }
    // No refused URL may reach the system callback under either permission set.
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(OpenerTest, OpensWebMailAndPhoneLinksWithTheSystem)
{
    const QStringList urls {"https://example.org", "http://example.org/docs?page=2#top",
                            "mailto:ops@example.org", "tel:+15551234567"};
    for (const QString &url : urls) {
        auto result = openUrl(url);
        ASSERT_TRUE(result.ok()) << url.toStdString() << ": " << result.error().toStdString();
        // A successful open answers with a JSON null.
        EXPECT_TRUE(result->isNull());
    }
    ASSERT_EQ(opened.size(), urls.size());
    for (int i = 0; i < urls.size(); ++i)
        EXPECT_EQ(opened[i], QUrl(urls[i]));
}

TEST_F(OpenerTest, ReportsWhenTheSystemCannotOpenTheUrl)
{
    systemAccepts = false;
    auto result = openUrl(QStringLiteral("https://example.org"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "the system could not open the URL");
}

TEST_F(OpenerTest, RevealOpensEachContainingFolderOnceAndChecksEveryPathFirst)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("logs")));
    const QString config = root.filePath(QStringLiteral("app.conf"));
    const QString log = root.filePath(QStringLiteral("logs/today.log"));
    // The files must exist, since reveal refuses a path that does not.
    for (const QString &path : {config, log}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // config is listed twice and sits in the root while log sits in logs, so two folders are
    // expected, in the order first seen, with the repeat collapsed.
    ASSERT_TRUE(reveal({config, log, config}).ok());
    EXPECT_EQ(opened,
              (QList<QUrl> {QUrl::fromLocalFile(root.path()), QUrl::fromLocalFile(root.filePath("logs"))}));

    opened.clear();
    // The existing config's folder is not opened either: one missing path fails the whole call
    // before anything is handed to the system.
    EXPECT_FALSE(reveal({config, root.filePath(QStringLiteral("missing.txt"))}).ok());
    EXPECT_FALSE(reveal({QStringLiteral("relative/app.conf")}).ok());
    // Relative paths and an empty list are refused as well.
    EXPECT_FALSE(reveal({}).ok());
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
