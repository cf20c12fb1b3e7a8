/*
 * Builds the application's Qt style sheet and a matching QPalette from one ThemeColors palette and
 * an interface font size. applicationStyleSheet fills a name-to-value table with the fifteen
 * palette roles, colours derived here (text on filled buttons, hover and pressed shades,
 * translucent red variants) and pixel font sizes. It then copies kTemplate, swapping each @token
 * for its value. applicationPalette maps the same roles onto QPalette roles. Both use readableOn,
 * so button text and highlighted text in views pick the same colour.
 */
#include "theme/StyleSheet.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace brivane::client {

namespace {

// "@role" and "@name" tokens are replaced by colours and sizes. Qt gives every type selector the same weight
// and lets the later rule win, so general rules come first.
const char kTemplate[] = R"(
QWidget {
    color: @text;
    selection-background-color: @accent;
    selection-color: @onAccent;
}
QMainWindow { background-color: @bgPrimary; }
QDialog, QMessageBox, QInputDialog { background-color: @bgSecondary; }

QLabel, QPushButton, QToolButton, QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, QComboBox,
QCheckBox, QRadioButton, QMenuBar, QMenu, QToolTip, QTabBar, QAbstractItemView, QHeaderView, QGroupBox,
QProgressBar {
    font-size: @uiSize;
}
*[textSize="small"] { font-size: @smallSize; }
*[textSize="large"] { font-size: @largeSize; }
*[textSize="title"] { font-size: @titleSize; font-weight: 600; }

QLabel { background: transparent; }
*[textRole="secondary"] { color: @textSecondary; }
*[textRole="dim"] { color: @textDim; }
*[textRole="accent"] { color: @accent; }
*[textRole="error"] { color: @red; }
*[textRole="success"] { color: @green; }
*[textRole="warning"] { color: @yellow; }

*[surface="secondary"] {
    background-color: @bgSecondary;
    border: 1px solid @border;
    border-radius: 8px;
}
*[surface="tertiary"] {
    background-color: @bgTertiary;
    border: 1px solid @border;
    border-radius: 8px;
}
*[surface="titleBar"] {
    background-color: @bgTitleBar;
    border: none;
    border-bottom: 1px solid @border;
}
*[surface="error"] {
    background-color: @redTint;
    border: 1px solid @redEdge;
    border-radius: 6px;
    color: @red;
    padding: 6px 10px;
}
QFrame[frameShape="4"], QFrame[frameShape="5"] { border: none; background-color: @border; }
QFrame[frameShape="4"] { max-height: 1px; }
QFrame[frameShape="5"] { max-width: 1px; }

QToolTip {
    background-color: @bgTertiary;
    color: @text;
    border: 1px solid @border;
    border-radius: 6px;
    padding: 4px 8px;
}

QLineEdit, QTextEdit, QPlainTextEdit {
    background-color: @bgInput;
    color: @text;
    border: 1px solid @border;
    border-radius: 6px;
    padding: 5px 8px;
}
QTextEdit, QPlainTextEdit { padding: 4px; }
QLineEdit:hover, QTextEdit:hover, QPlainTextEdit:hover {
    border-color: @textDim;
}
QLineEdit:focus {
    border: 2px solid @accent;
    padding: 4px 7px;
}
QTextEdit:focus, QPlainTextEdit:focus { border: 2px solid @accent; padding: 3px; }
QLineEdit[invalid="true"], QTextEdit[invalid="true"], QPlainTextEdit[invalid="true"] {
    border-color: @red;
}
QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled {
    background-color: @bgSecondary;
    color: @textDim;
    border-color: @border;
}
QLineEdit:read-only { background-color: @bgSecondary; }
/* Combo and spin boxes are drawn by the application style from the palette, in the shape of the inputs. */
QComboBox QLineEdit, QAbstractSpinBox QLineEdit { border: none; background: transparent; padding: 0; }
QComboBox QAbstractItemView {
    background-color: @bgSecondary;
    border: 1px solid @border;
    padding: 4px;
    outline: none;
}

QPushButton {
    background-color: @bgTertiary;
    color: @text;
    border: 1px solid @border;
    border-radius: 6px;
    padding: 6px 14px;
    min-height: 16px;
}
QPushButton:hover { background-color: @bgHover; border-color: @textDim; }
QPushButton:pressed { background-color: @bgSecondary; }
QPushButton:focus { border: 1px solid @accent; }
QPushButton:disabled { background-color: @bgSecondary; color: @textDim; border-color: @border; }
QPushButton:default, QPushButton[variant="primary"] {
    background-color: @accent;
    color: @onAccent;
    border: 1px solid @accent;
    font-weight: 600;
}
QPushButton:default:hover, QPushButton[variant="primary"]:hover {
    background-color: @accentHover;
    border-color: @accentHover;
}
QPushButton:default:pressed, QPushButton[variant="primary"]:pressed { background-color: @accentPressed; }
QPushButton:default:focus, QPushButton[variant="primary"]:focus { border: 1px solid @focusEdge; }
QPushButton[variant="danger"] { background-color: @red; color: @onRed; border: 1px solid @red; }
QPushButton[variant="danger"]:hover { background-color: @redHover; border-color: @redHover; }
QPushButton[variant="danger"]:focus { border: 1px solid @focusEdge; }
QPushButton:default:disabled, QPushButton[variant="primary"]:disabled, QPushButton[variant="danger"]:disabled {
    background-color: @accentSoft;
    color: @textDim;
    border-color: transparent;
}
QPushButton:flat, QPushButton[variant="ghost"] {
    background-color: transparent;
    border: 1px solid transparent;
    color: @textSecondary;
}
QPushButton:flat:hover, QPushButton[variant="ghost"]:hover { background-color: @bgHover; color: @text; }
QPushButton:flat:focus, QPushButton[variant="ghost"]:focus { border: 1px solid @accent; }

QToolButton {
    background-color: transparent;
    color: @textSecondary;
    border: 1px solid transparent;
    border-radius: 6px;
    padding: 4px;
}
QToolButton:hover { background-color: @bgHover; color: @text; }
QToolButton:pressed { background-color: @bgTertiary; }
QToolButton:checked { background-color: @accentSoft; color: @accent; }
QToolButton:focus { border: 1px solid @accent; }
QToolButton:disabled { color: @textDim; }

QCheckBox, QRadioButton { spacing: 8px; }
QCheckBox:disabled, QRadioButton:disabled { color: @textDim; }

QMenuBar {
    background-color: @bgSecondary;
    border-bottom: 1px solid @border;
    padding: 2px;
}
QMenuBar::item { background: transparent; padding: 4px 10px; border-radius: 4px; }
QMenuBar::item:selected { background-color: @bgHover; }
QMenuBar::item:pressed { background-color: @accentSoft; color: @accent; }
QMenu {
    background-color: @bgSecondary;
    border: 1px solid @border;
    border-radius: 6px;
    padding: 4px;
}
QMenu::item { padding: 6px 28px 6px 12px; border-radius: 4px; background: transparent; }
QMenu::item:selected { background-color: @bgHover; color: @text; }
QMenu::item:disabled { color: @textDim; }
QMenu::separator { height: 1px; background-color: @border; margin: 4px 8px; }

QAbstractScrollArea { background: transparent; }
QAbstractItemView {
    background-color: transparent;
    alternate-background-color: @bgSecondary;
    border: none;
    outline: none;
}
QAbstractItemView::item { padding: 4px 6px; border-radius: 4px; }
QAbstractItemView::item:hover { background-color: @bgHover; }
QAbstractItemView::item:selected { background-color: @bgHover; color: @text; }
QAbstractItemView::item:selected:active { background-color: @accentSoft; color: @text; }
QHeaderView { background-color: @bgSecondary; }
QHeaderView::section {
    background-color: @bgSecondary;
    color: @textSecondary;
    border: none;
    border-bottom: 1px solid @border;
    padding: 4px 8px;
}

QTabWidget::pane { border: 1px solid @border; border-radius: 6px; top: -1px; }
QTabBar::tab {
    background: transparent;
    color: @textSecondary;
    padding: 6px 14px;
    border: none;
    border-bottom: 2px solid transparent;
}
QTabBar::tab:hover { color: @text; background-color: @bgHover; }
QTabBar::tab:selected { color: @text; border-bottom: 2px solid @accent; }

QGroupBox {
    border: 1px solid @border;
    border-radius: 8px;
    margin-top: 14px;
    padding: 10px;
}
QGroupBox::title {
    subcontrol-origin: margin;
    left: 10px;
    padding: 0 4px;
    color: @textSecondary;
}

QSplitter::handle { background-color: @border; }
QSplitter::handle:horizontal { width: 1px; }
QSplitter::handle:vertical { height: 1px; }
QMainWindow::separator { background-color: @border; width: 1px; height: 1px; }

QProgressBar {
    background-color: @bgTertiary;
    border: none;
    border-radius: 4px;
    color: @text;
    text-align: center;
    max-height: 8px;
}
QProgressBar::chunk { background-color: @accent; border-radius: 4px; }

QSlider::groove:horizontal { height: 4px; background-color: @bgTertiary; border-radius: 2px; }
QSlider::sub-page:horizontal { background-color: @accent; border-radius: 2px; }
QSlider::add-page:horizontal { background-color: @bgTertiary; border-radius: 2px; }
QSlider::handle:horizontal {
    background-color: @accent;
    width: 14px;
    height: 14px;
    margin: -5px 0;
    border-radius: 7px;
}
QSlider::handle:horizontal:hover { background-color: @accentHover; }

QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle:vertical { background-color: @border; min-height: 28px; margin: 2px; border-radius: 3px; }
QScrollBar::handle:horizontal { background-color: @border; min-width: 28px; margin: 2px; border-radius: 3px; }
QScrollBar::handle:hover { background-color: @textDim; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QAbstractScrollArea::corner { background: transparent; }
)";

// Weighted sum of the linearised red, green and blue channels, giving 0 for black and 1 for white,
// with green weighing most. Alpha is ignored, so a translucent colour is judged as if it were
// opaque.
double relativeLuminance(const QColor &color)
{
    // Turns an 8-bit channel into a linear-light value: it scales to 0..1, then divides by 12.92
    // for the darkest values and applies a 2.4 power curve above 0.03928. Example: 255 gives 1.0
    // and 0 gives 0.
    const auto channel = [](double value) {
        value /= 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) + 0.0722 * channel(color.blue());
}

// Ratio of the lighter luminance to the darker, each offset by 0.05 so that black never divides by
// zero. The result is symmetric in its arguments and runs from 1 for equal luminance to 21 for
// black against white (1.05 / 0.05).
double contrast(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Text on a filled accent or red button: white while it stays readable (contrast 3:1, the floor for
// interface components), else the darker of the palette's backgrounds, as for the light accents of the
// dark palettes.
QString readableOn(const QColor &fill, const ThemeColors &colors)
{
    // Example: a fill of luminance 0.3 against white gives 1.05 / 0.35 = 3.0, which meets the
    // floor, so white is kept.
    const QColor white(Qt::white);
    if (contrast(fill, white) >= 3.0)
        return white.name();
    const QColor primary = colors.bgPrimary.color;
    const QColor text = colors.text.color;
    // On a dark palette the background is the darker colour, on a light one the text. The choice
    // is used only if it contrasts better with the fill than white does, so a fill that neither
    // colour serves well still gets white.
    const QColor darker = relativeLuminance(primary) < relativeLuminance(text) ? primary : text;
    return contrast(fill, darker) > contrast(fill, white) ? darker.name() : white.name();
}

// HSL lightness below 128 (of 0..255) counts as dark. Only the main background decides, and no
// other role is consulted.
bool isDark(const ThemeColors &colors)
{
    return colors.bgPrimary.color.lightness() < 128;
}

// Moves a colour away from the background: 15% lighter on dark palettes and 12% darker on light
// ones. Passing the flag inverted moves it the other way, which is how the pressed accent is made.
// name() gives opaque #rrggbb, so any alpha is dropped.
QString hover(const QColor &color, bool dark)
{
    return (dark ? color.lighter(115) : color.darker(112)).name();
}

// Example: 13 gives "13px".
QString px(int size)
{
    return QString::number(size) + QLatin1String("px");
}

} // namespace

// Example: with a 13 px interface, step -2 gives 11. With an 11 px interface, the result 9 is
// raised to 10, so no derived size falls below 10.
int derivedFontSize(int uiFontSize, int step)
{
    return std::max(10, uiFontSize + step);
}

QString applicationStyleSheet(const ThemeColors &colors, int uiFontSize)
{
    // Computed once, so the accent and red hover shades below all move in the same direction.
    const bool dark = isDark(colors);
    QHash<QString, QString> values;
    // Every name comes from the same table that role() searches, so the lookup never returns null
    // here. qss() is used instead of the palette's CSS text so that translucent roles such as
    // bgTitleBar and accentSoft reach Qt as #aarrggbb.
    for (const QString &role : ThemeColors::roleNames())
        values.insert(role, colors.role(role)->qss());
    values.insert(QStringLiteral("onAccent"), readableOn(colors.accent.color, colors));
    values.insert(QStringLiteral("onRed"), readableOn(colors.red.color, colors));
    values.insert(QStringLiteral("accentHover"), hover(colors.accent.color, dark));
    // Pressed moves opposite to hover: darker on dark palettes and lighter on light ones.
    values.insert(QStringLiteral("accentPressed"), hover(colors.accent.color, !dark));
    values.insert(QStringLiteral("redHover"), hover(colors.red.color, dark));
    // The translucent red variants keep their alpha only in the alpha-first eight-digit form,
    // which is the order a Qt style sheet reads.
    values.insert(QStringLiteral("redTint"), colors.red.withOpacity(0x18).name(QColor::HexArgb));
    values.insert(QStringLiteral("redEdge"), colors.red.withOpacity(0x55).name(QColor::HexArgb));
    // Primary buttons are filled and bordered in the accent colour, so an accent focus border
    // would not show on them. The text colour is used there instead.
    values.insert(QStringLiteral("focusEdge"), colors.text.qss());
    // The interface size and its three derived steps, written as pixel values for font-size.
    values.insert(QStringLiteral("uiSize"), px(uiFontSize));
    values.insert(QStringLiteral("smallSize"), px(derivedFontSize(uiFontSize, -2)));
    values.insert(QStringLiteral("largeSize"), px(derivedFontSize(uiFontSize, 2)));
    values.insert(QStringLiteral("titleSize"), px(derivedFontSize(uiFontSize, 5)));

    // The whole run of letters is taken, so @textSecondary is looked up as one name rather than as
    // @text followed by literal text. In the template a token must therefore be followed by a
    // non-letter. The pattern is static, so it is compiled only once.
    static const QRegularExpression token(QStringLiteral("@([A-Za-z]+)"));
    const QString source = QString::fromUtf8(kTemplate);
    QString sheet;
    // Leaves headroom for values longer than their tokens ("@text" becomes a seven-character
    // "#rrggbb"), so the appends rarely reallocate. This changes only capacity, not the result.
    sheet.reserve(source.size() + 1024);
    qsizetype last = 0;
    // Copies the text between the previous match and this one, then the value. A name missing from
    // the table is written back unchanged as "@name".
    for (const QRegularExpressionMatch &match : token.globalMatch(source)) {
        sheet.append(QStringView(source).mid(last, match.capturedStart() - last));
        sheet.append(values.value(match.captured(1), match.captured(0)));
        last = match.capturedEnd();
    }
    // Appends the text after the last token. With no token at all, last stays 0 and the whole
    // template is copied.
    sheet.append(QStringView(source).mid(last));
    return sheet;
}

QPalette applicationPalette(const ThemeColors &colors)
{
    QPalette palette;
    // Sets the colour for the active, inactive and disabled groups alike.
    const auto setAll = [&palette](QPalette::ColorRole role, const QColor &color) {
        palette.setColor(QPalette::All, role, color);
    };
    const QColor accent = colors.accent.color;
    setAll(QPalette::Window, colors.bgPrimary.color);
    setAll(QPalette::WindowText, colors.text.color);
    setAll(QPalette::Base, colors.bgInput.color);
    setAll(QPalette::AlternateBase, colors.bgSecondary.color);
    setAll(QPalette::ToolTipBase, colors.bgTertiary.color);
    setAll(QPalette::ToolTipText, colors.text.color);
    setAll(QPalette::PlaceholderText, colors.textDim.color);
    setAll(QPalette::Text, colors.text.color);
    setAll(QPalette::Button, colors.bgTertiary.color);
    setAll(QPalette::ButtonText, colors.text.color);
    setAll(QPalette::BrightText, colors.red.color);
    setAll(QPalette::Highlight, accent);
    // Makes the same choice as onAccent in the sheet, so selected text drawn from the palette
    // matches the filled buttons. The returned name string is parsed back into a QColor.
    setAll(QPalette::HighlightedText, QColor(readableOn(accent, colors)));
    setAll(QPalette::Link, accent);
    setAll(QPalette::LinkVisited, accent);
    setAll(QPalette::Light, colors.bgHover.color);
    setAll(QPalette::Midlight, colors.bgTertiary.color);
    setAll(QPalette::Mid, colors.border.color);
    setAll(QPalette::Dark, colors.bgSecondary.color);
    // No palette role holds a shadow, so it is derived from the main background with its value
    // divided by 1.5.
    setAll(QPalette::Shadow, colors.bgPrimary.color.darker(150));
    // Must run after the setAll calls, which also write the Disabled group and would otherwise
    // overwrite the dim text.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, colors.textDim.color);
    return palette;
}

} // namespace brivane::client
