// Markdown into rich-text stretches and code blocks, and the cache that parses each text once.
#include "views/MarkdownRenderer.h"

#include "views/MarkdownCache.h"

#include <gtest/gtest.h>

// GoogleTest uses a PrintTo overload for a type when it reports a failure. This one lets failed
// QString comparisons show the text.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace brivane::client;
using Kind = MarkdownBlock::Kind;

namespace {

// Code blocks are built with an empty html field, so the joined HTML covers only the text
// stretches.
QString allHtml(const QList<MarkdownBlock> &blocks)
{
    QString html;
    for (const MarkdownBlock &block : blocks)
        html += block.html;
    return html;
}

TEST(MarkdownRenderer, TopLevelCodeBlocksComeOutBetweenTheTextAroundThem)
{
    const QList<MarkdownBlock> blocks =
        renderMarkdown(QStringLiteral("Check the disk:\n\n```bash\ndf -h\ndu -sh "
                                      "/var/log\n```\n\nThen:\n\n```\nls\n```\n\n    indented\n"));
    // Text, bash code, text, then an unlabeled fence and an indented block. Both of those last two
    // are given the language "terminal".
    ASSERT_EQ(blocks.size(), 5);
    EXPECT_EQ(blocks[0].kind, Kind::Text);
    EXPECT_TRUE(blocks[0].html.contains(QLatin1String("Check the disk:")));
    EXPECT_EQ(
        blocks[1],
        (MarkdownBlock {Kind::Code, {}, QStringLiteral("df -h\ndu -sh /var/log"), QStringLiteral("bash")}))
        << "the final line feed is not part of the code";
    EXPECT_EQ(blocks[2].kind, Kind::Text);
    EXPECT_EQ(blocks[3].language, QStringLiteral("terminal")) << "a fence without a language";
    EXPECT_EQ(blocks[3].code, QStringLiteral("ls"));
    EXPECT_EQ(blocks[4].language, QStringLiteral("terminal")) << "an indented block";
    EXPECT_EQ(blocks[4].code, QStringLiteral("indented"));
}

TEST(MarkdownRenderer, FenceLanguageIsItsFirstWordWithoutPrefix)
{
    const struct
    {
        const char *fence;
        const char *language;
    } cases[] = {{"```python title=x.py", "python"}, {"```language-yaml", "yaml"}, {"```  sh  ", "sh"}};
    for (const auto &c : cases) {
        const QList<MarkdownBlock> blocks =
            renderMarkdown(QString::fromUtf8(c.fence) + QStringLiteral("\ncode\n```\n"));
        ASSERT_EQ(blocks.size(), 1) << c.fence;
        EXPECT_EQ(blocks[0].language, QString::fromUtf8(c.language)) << c.fence;
    }
}

TEST(MarkdownRenderer, RawHtmlIsShownAsTextNeverAsMarkup)
{
    const QString html =
        allHtml(renderMarkdown(QStringLiteral("<script>alert(1)</script>\n\nText with <b "
                                              "onclick=\"x()\">inline</b> and <img src=x onerror=y>.\n")));
    // Raw HTML is escaped both as a block and inline, so no tag or event attribute survives as
    // markup.
    EXPECT_FALSE(html.contains(QLatin1String("<script"))) << qPrintable(html);
    EXPECT_FALSE(html.contains(QLatin1String("<img"))) << qPrintable(html);
    EXPECT_FALSE(html.contains(QLatin1String("<b onclick"))) << qPrintable(html);
    EXPECT_TRUE(html.contains(QLatin1String("&lt;script&gt;alert(1)&lt;/script&gt;"))) << qPrintable(html);
    EXPECT_TRUE(html.contains(QLatin1String("&lt;b onclick=&quot;x()&quot;&gt;inline"))) << qPrintable(html);
}

TEST(MarkdownRenderer, LinksKeepTheirTargetOnlyForSchemesTheOpenerOpens)
{
    const QString html = allHtml(renderMarkdown(QStringLiteral(
        "[a](https://example.com/a?x=1&y=2) [b](javascript:alert(1)) [c](file:///etc/passwd) [d](/relative) "
        "[e](mailto:ops@example.com) www.example.org ![img](http://example.com/i.png)")));
    EXPECT_TRUE(html.contains(QLatin1String("<a href=\"https://example.com/a?x=1&amp;y=2\">a</a>")))
        << qPrintable(html);
    EXPECT_TRUE(html.contains(QLatin1String("<a href=\"mailto:ops@example.com\">e</a>"))) << qPrintable(html);
    EXPECT_TRUE(html.contains(QLatin1String("<a href=\"http://www.example.org\">")))
        << "autolink: " << qPrintable(html);
    EXPECT_TRUE(html.contains(QLatin1String("<a href=\"http://example.com/i.png\">img</a>")))
        << qPrintable(html);
    EXPECT_FALSE(html.contains(QLatin1String("javascript:alert(1)\""))) << qPrintable(html);
    EXPECT_FALSE(html.contains(QLatin1String("href=\"file:"))) << qPrintable(html);
    EXPECT_FALSE(html.contains(QLatin1String("href=\"/relative"))) << qPrintable(html);
}

TEST(MarkdownRenderer, GithubExtensionsAndInlineElements)
{
    const QString html = allHtml(renderMarkdown(QStringLiteral(
        "# Disk\n\n| Mount | Use |\n|---|---|\n| / | 91% |\n\n~~old~~ `df -h` **bold** *soft*\n\n"
        "- [x] done\n- [ ] todo\n\n1. first\n2. second\n\n> quoted\n\n---\n")));
    // Each fragment must appear somewhere in the joined HTML. Task items turn into ballot-box
    // entities in place of "[x]" and "[ ]".
    for (const char *expected :
         {"<h2><span class=\"bar\">", "<table class=\"grid\"", "<th>Mount</th>", "<td>91%</td>", "<s>old</s>",
          "<span class=\"chip\">&nbsp;df -h&nbsp;</span>", "<b>bold</b>", "<span class=\"em\">soft</span>",
          "&#9745;", "&#9744;", "<ol start=\"1\">", "<li class=\"dot\">", "td class=\"quoteBody\"",
          "<hr/>"}) {
        EXPECT_TRUE(html.contains(QLatin1String(expected))) << expected << "\n" << qPrintable(html);
    }
    EXPECT_FALSE(html.contains(QLatin1String("[x]"))) << "task markers become boxes";
}

TEST(MarkdownRenderer, CodeInsideAListStaysInTheTextAsPreformatted)
{
    const QList<MarkdownBlock> blocks =
        renderMarkdown(QStringLiteral("1. Run:\n\n   ```bash\n   uptime\n   ```\n"));
    // A fence nested in a list item is not split out. It stays preformatted inside the single text
    // block and keeps its final line feed.
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_TRUE(blocks[0].html.contains(QLatin1String("<pre class=\"code\">uptime\n</pre>")))
        << qPrintable(blocks[0].html);
}

TEST(MarkdownCache, ParsesEachTextOnceAndDropsTheLeastRecentlyUsed)
{
    // The cache holds 4 texts. `parseCount` shows whether a lookup parsed again, so these checks
    // test eviction through parse counts and not through the stored contents.
    MarkdownCache cache(4);
    const RenderedMarkdown first = cache.rendered(QStringLiteral("a"));
    EXPECT_EQ(cache.rendered(QStringLiteral("a")), first) << "the same result is shared";
    // The second lookup of "a" reuses the first parse.
    EXPECT_EQ(cache.parseCount(), 1);

    for (const char *text : {"b", "c", "d"})
        cache.rendered(QString::fromLatin1(text));
    cache.rendered(QStringLiteral("a")); // "a" is now the most recent
    cache.rendered(QStringLiteral("e")); // full: the older half ("b", "c") goes
    EXPECT_LE(cache.size(), 4);
    const int parses = cache.parseCount();
    cache.rendered(QStringLiteral("a"));
    // "a" was used just before the eviction, so it is still held and no parse is added.
    EXPECT_EQ(cache.parseCount(), parses) << "recently used text stayed";
    cache.rendered(QStringLiteral("b"));
    EXPECT_EQ(cache.parseCount(), parses + 1) << "the oldest text was dropped";
}

} // namespace
