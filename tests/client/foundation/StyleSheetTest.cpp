/*
 * Tests the application style sheet and the AppearanceController that installs it.
 * applicationStyleSheet turns a theme's colours and a base font size into a sheet with every @
 * token replaced. The controller applies sheet, palette and font to qApp and applies them again
 * when the theme or settings change. Rendering checks draw SamplePanel, widgets tagged with the
 * sheet's role properties. They grab the panel to an image and compare chosen pixels and palettes
 * with the theme colours, allowing a small tolerance.
 */
#include "storage/MemoryKeyValueStorage.h"
#include "support/Screenshot.h"
#include "theme/AppSettingsStore.h"
#include "theme/AppearanceController.h"
#include "theme/StyleSheet.h"
#include "theme/ThemeStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace brivane::client;

namespace {

// Every test leaves the application as it found it: other tests in this program must not inherit a sheet.
class StyleSheetTest : public ::testing::Test
{
protected:
    // The controller changes the application-wide sheet and palette, and qApp outlives each test,
    // so both are reset here.
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QPalette());
    }
};

bool near(const QColor &a, const QColor &b)
{
    // A difference of up to 2 is allowed in each of red, green and blue; alpha is not compared.
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
           && std::abs(a.blue() - b.blue()) <= 2;
}

::testing::AssertionResult colourNear(const QColor &actual, const QColor &expected)
{
    // Returns an AssertionResult, so a failure prints both colours as hex names.
    if (near(actual, expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name().toStdString() << " is not "
                                         << expected.name().toStdString();
}

// A small panel of common controls, drawn the way the application draws them.
struct SamplePanel
{
    // root owns every widget through its layouts; the pointer members are non-owning handles to
    // the widgets the tests inspect.
    QFrame root;
    QLabel *title;
    QLabel *error;
    QLabel *errorBox;
    QLineEdit *input;
    QPushButton *primary;
    QPushButton *plain;

    SamplePanel()
    {
        root.setFixedWidth(460);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(10);

        title = new QLabel(QStringLiteral("Servers"));
        title->setProperty(kTextSizeProperty, "title");
        auto *hint = new QLabel(QStringLiteral("3 hosts waiting to connect"));
        hint->setProperty(kTextRoleProperty, "secondary");
        error = new QLabel(QStringLiteral("Connection refused"));
        error->setProperty(kTextRoleProperty, "error");
        errorBox = new QLabel(QStringLiteral("Authentication failed for root@10.0.0.4"));
        errorBox->setProperty(kSurfaceProperty, "error");

        input = new QLineEdit;
        input->setPlaceholderText(QStringLiteral("Host name"));
        auto *focused = new QLineEdit(QStringLiteral("10.0.0.4"));
        // Named so that render() can find it and give it focus.
        focused->setObjectName(QStringLiteral("focused"));
        auto *invalid = new QLineEdit(QStringLiteral("not a port"));
        // Unlike the string-valued role properties, this one is a boolean.
        invalid->setProperty(kInvalidProperty, true);
        auto *inputs = new QHBoxLayout;
        inputs->addWidget(input);
        inputs->addWidget(focused);
        inputs->addWidget(invalid);

        primary = new QPushButton(QStringLiteral("Connect"));
        primary->setProperty(kVariantProperty, "primary");
        plain = new QPushButton(QStringLiteral("Cancel"));
        auto *danger = new QPushButton(QStringLiteral("Delete"));
        danger->setProperty(kVariantProperty, "danger");
        auto *ghost = new QPushButton(QStringLiteral("More"));
        ghost->setProperty(kVariantProperty, "ghost");
        auto *buttons = new QHBoxLayout;
        for (QPushButton *button : {primary, plain, danger, ghost})
            buttons->addWidget(button);

        auto *checks = new QHBoxLayout;
        auto *check = new QCheckBox(QStringLiteral("Strict host key check"));
        check->setChecked(true);
        auto *combo = new QComboBox;
        combo->addItems({QStringLiteral("JetBrains Mono"), QStringLiteral("Fira Code")});
        auto *port = new QSpinBox;
        port->setRange(1, 65535);
        port->setValue(22);
        checks->addWidget(check);
        checks->addWidget(combo);
        checks->addWidget(port);

        auto *tabs = new QTabBar;
        tabs->addTab(QStringLiteral("Terminal"));
        tabs->addTab(QStringLiteral("Files"));
        tabs->addTab(QStringLiteral("Monitor"));

        auto *list = new QListWidget;
        for (int i = 1; i <= 12; ++i)
            list->addItem(QStringLiteral("web-%1.example.net").arg(i));
        list->setCurrentRow(1);
        list->setFixedHeight(90);

        auto *progress = new QProgressBar;
        progress->setValue(62);
        progress->setTextVisible(false);
        auto *slider = new QSlider(Qt::Horizontal);
        slider->setRange(11, 18);
        slider->setValue(14);

        layout->addWidget(title);
        layout->addWidget(hint);
        layout->addLayout(inputs);
        layout->addWidget(error);
        layout->addWidget(errorBox);
        layout->addLayout(buttons);
        layout->addLayout(checks);
        layout->addWidget(tabs);
        layout->addWidget(list);
        layout->addWidget(progress);
        layout->addWidget(slider);
        layout->addStretch();
    }

    QImage render()
    {
        // Showing, activating and focusing before processing events lets the pending polish, focus
        // and activation styles settle before grab() captures the frame.
        root.show();
        root.activateWindow();
        root.findChild<QLineEdit *>(QStringLiteral("focused"))->setFocus();
        QApplication::processEvents();
        return root.grab().toImage();
    }
};

QColor pixelAt(const QImage &image, QWidget *widget, QPoint inWidget)
{
    // grab() renders root, which has no parent and so is the window; a point inside a child is
    // therefore mapped into root's coordinates.
    return image.pixelColor(widget->mapTo(widget->window(), inWidget));
}

} // namespace

TEST_F(StyleSheetTest, SheetCarriesEveryRoleOfThePaletteAndTheFontSizes)
{
    // For every built-in theme, each palette role's QSS colour text must appear in the sheet. With
    // base size 16, a 14 px size must appear as well.
    for (const ThemeDefinition &theme : themeDefinitions()) {
        SCOPED_TRACE(theme.name.toStdString());
        const QString sheet = applicationStyleSheet(theme.colors, 16);
        for (const QString &role : ThemeColors::roleNames())
            EXPECT_TRUE(sheet.contains(theme.colors.role(role)->qss())) << role.toStdString();
        EXPECT_FALSE(sheet.contains(QLatin1Char('@'))) << "unreplaced token";
        EXPECT_TRUE(sheet.contains(QStringLiteral("font-size: 16px")));
        EXPECT_TRUE(sheet.contains(QStringLiteral("font-size: 14px")));
    }
    // Derived sizes never fall below 10 px.
    EXPECT_EQ(derivedFontSize(11, -2), 10);
    // 11 - 2 = 9 and 11 - 4 = 7 are both raised to 10, while upward offsets are added as given: 18
    // + 2 = 20.
    EXPECT_EQ(derivedFontSize(11, -4), 10);
    EXPECT_EQ(derivedFontSize(18, 2), 20);
}

TEST_F(StyleSheetTest, ControlsAreDrawnInThePaletteOfEachTheme)
{
    MemoryKeyValueStorage storage;
    ThemeStore themes(storage);
    AppSettingsStore settings(storage);
    // The controller on fresh storage reapplies as each setTheme call changes the theme; every
    // panel is built after the switch.
    AppearanceController controller(*qApp, themes, settings);

    for (const ThemeDefinition &theme : themeDefinitions()) {
        SCOPED_TRACE(theme.name.toStdString());
        themes.setTheme(theme.name);
        SamplePanel panel;
        const QImage image = panel.render();
        brivane::test::saveScreenshot(&panel.root, QStringLiteral("theme-") + theme.name);

        QMenu menu;
        menu.addAction(QStringLiteral("Open terminal"));
        menu.addAction(QStringLiteral("Edit connection"))->setEnabled(false);
        menu.addSeparator();
        menu.addAction(QStringLiteral("Delete"));
        menu.setActiveAction(menu.actions().constFirst());
        brivane::test::saveScreenshot(&menu, QStringLiteral("theme-") + theme.name + QStringLiteral("-menu"));

        // A sheet Qt cannot parse is dropped as a whole, so these also prove that it parses.
        EXPECT_TRUE(colourNear(panel.error->palette().color(QPalette::WindowText), theme.colors.red.color));
        EXPECT_TRUE(colourNear(panel.plain->palette().color(QPalette::ButtonText), theme.colors.text.color));
        // Samples sit near the top edge of the field at mid-width and near the left edge of each
        // button at mid-height, points expected to show the background fill.
        EXPECT_TRUE(colourNear(pixelAt(image, panel.input, {panel.input->width() / 2, 3}),
                               theme.colors.bgInput.color));
        EXPECT_TRUE(colourNear(pixelAt(image, panel.primary, {5, panel.primary->height() / 2}),
                               theme.colors.accent.color));
        EXPECT_TRUE(colourNear(pixelAt(image, panel.plain, {5, panel.plain->height() / 2}),
                               theme.colors.bgTertiary.color));
        // With the settings left at their defaults, the title size role yields 18 px.
        EXPECT_EQ(panel.title->font().pixelSize(), 18);
    }
}

TEST_F(StyleSheetTest, ControllerReappliesAtOnceWhenThemeOrSettingsChange)
{
    MemoryKeyValueStorage storage;
    ThemeStore themes(storage);
    AppSettingsStore settings(storage);
    AppearanceController controller(*qApp, themes, settings);

    // Building the controller applies the sheet at once; the dark theme at 13 px is what empty
    // storage gives.
    const QString darkSheet = qApp->styleSheet();
    EXPECT_EQ(darkSheet, applicationStyleSheet(findTheme(u"dark")->colors, 13));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x08, 0x0d, 0x12));

    themes.setTheme(QStringLiteral("light"));
    EXPECT_EQ(qApp->styleSheet(), applicationStyleSheet(findTheme(u"light")->colors, 13));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(Qt::white));

    AppSettingsPatch patch;
    patch.uiFontSize = 17;
    // A patch with only uiFontSize set regenerates the sheet and also sets the application font in
    // pixels.
    ASSERT_TRUE(settings.updateSettings(patch).ok());
    EXPECT_EQ(qApp->styleSheet(), applicationStyleSheet(findTheme(u"light")->colors, 17));
    EXPECT_EQ(QApplication::font().pixelSize(), 17);

    QLabel label(QStringLiteral("status"));
    label.setProperty(kTextRoleProperty, "error");
    // ensurePolished applies the sheet without showing the label, so its palette already holds the
    // error text colour of the light theme.
    label.ensurePolished();
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0xdc, 0x26, 0x26));
}
