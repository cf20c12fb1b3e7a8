// The locked preview: which regions each width shows, and that the picture follows theme and language.
#include "i18n/LanguageStore.h"
#include "storage/MemoryKeyValueStorage.h"
#include "support/Screenshot.h"
#include "theme/AppSettingsStore.h"
#include "theme/AppearanceController.h"
#include "theme/ThemeStore.h"
#include "views/LockedPreview.h"
#include "views/PreviewGeometry.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace brivane::client;

namespace {

// The rail appears at 640, the list at 768 and the ops panel at 1024; each threshold is checked on
// both sides.
TEST(PreviewRegions, WidthDecidesWhichRegionsExist)
{
    struct Case
    {
        int width;
        bool rail;
        bool list;
        bool opsPanel;
    };
    const Case cases[] = {
        {480, false, false, false}, {639, false, false, false}, {640, true, false, false},
        {767, true, false, false},  {768, true, true, false},   {1023, true, true, false},
        {1024, true, true, true},   {1180, true, true, true},
    };
    for (const Case &c : cases) {
        const PreviewRegions regions = previewRegions(QSize(c.width, 760));
        EXPECT_EQ(regions.topStrip, QRect(0, 0, c.width, 44)) << c.width;
        EXPECT_EQ(!regions.rail.isEmpty(), c.rail) << c.width;
        EXPECT_EQ(!regions.list.isEmpty(), c.list) << c.width;
        EXPECT_EQ(!regions.opsPanel.isEmpty(), c.opsPanel) << c.width;

        // Side by side below the strip, with the terminal taking what is left.
        const int left = (c.rail ? 48 : 0) + (c.list ? 256 : 0);
        // For 1024: left = 48 + 256 = 304 and right = 1024 - 360 = 664, so the terminal is 360
        // wide and 760 - 44 = 716 high.
        const int right = c.width - (c.opsPanel ? 360 : 0);
        EXPECT_EQ(regions.terminal, QRect(left, 44, right - left, 716)) << c.width;
        if (c.list) {
            EXPECT_EQ(regions.list, QRect(c.rail ? 48 : 0, 44, 256, 716)) << c.width;
        }
        if (c.opsPanel) {
            EXPECT_EQ(regions.opsPanel, QRect(right, 44, 360, 716)) << c.width;
        }
    }
}

// Real stores over memory storage, so the tests can switch theme and language through them and see
// the preview follow.
struct PreviewFixture : ::testing::Test
{
    MemoryKeyValueStorage storage;
    LanguageStore language{storage, true};
    ThemeStore themes{storage};
    AppSettingsStore appSettings{storage};
    AppearanceController appearance{*qApp, themes, appSettings};
    LockedPreview preview{themes, language};

    QImage pictureAt(int width, int height = 760)
    {
        // Resizes before painting, since the regions depend on the width; 760 matches the region
        // test's height.
        preview.resize(width, height);
        return preview.picture();
    }
};

TEST_F(PreviewFixture, PaintsEachRegionOnlyWhereTheWidthAllowsIt)
{
    // Points in the background of the rail, the list and the panel; where the region is absent they
    // fall on the bare window background around the terminal.
    struct Case
    {
        int width;
        QPoint point;
        bool painted;
    };
    // Each pair straddles one threshold: (4, 400) in the rail, (176, 752) in the list, and x 1015
    // or 1016 near the right edge where the panel begins.
    const Case cases[] = {
        {639, {4, 400}, false},   {640, {4, 400}, true},
        {767, {176, 752}, false}, {768, {176, 752}, true},
        {1023, {1015, 752}, false}, {1024, {1016, 752}, true},
    };
    const QColor background = themes.colors().bgPrimary.color;
    for (const Case &c : cases) {
        const QImage picture = pictureAt(c.width);
        EXPECT_EQ(picture.pixelColor(c.point) != background, c.painted) << c.width;
    }
}

TEST_F(PreviewFixture, RedrawsOnThemeAndLanguageChange)
{
    const QImage dark = pictureAt(1180);
    themes.setTheme(QStringLiteral("light"));
    const QImage light = preview.picture();
    // (4, 400) lies in the rail, whose colour differs between the two themes.
    EXPECT_NE(dark.pixelColor(4, 400), light.pixelColor(4, 400));

    language.setLanguage(QStringLiteral("zh-CN"));
    // Compared with the light picture, so only the language differs.
    EXPECT_NE(preview.picture(), light) << "the server names and headings are translated";
}

TEST_F(PreviewFixture, SofteningBlursThePicture)
{
    const QImage sharp = pictureAt(1180);
    preview.setSoftened(true);
    const QImage soft = preview.picture();
    ASSERT_EQ(soft.size(), sharp.size());
    // Across the edge of the top strip the sharp picture jumps; the softened one fades over several rows.
    const auto rowsChanging = [](const QImage &image) {
        int changes = 0;
        // Rows 36 to 54 on column 600 straddle the strip's bottom edge at y 44.
        for (int y = 36; y < 54; ++y)
            changes += image.pixelColor(600, y) != image.pixelColor(600, y + 1) ? 1 : 0;
        return changes;
    };
    EXPECT_GT(rowsChanging(soft), rowsChanging(sharp));
}

TEST_F(PreviewFixture, Screenshots)
{
    // One screenshot per theme at 1180 by 760, the widest width above.
    for (const char *theme : {"dark", "light"}) {
        themes.setTheme(QString::fromLatin1(theme));
        preview.resize(1180, 760);
        brivane::test::saveScreenshot(&preview, QStringLiteral("preview-") + QLatin1String(theme));
    }
}

} // namespace
