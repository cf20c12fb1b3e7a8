/*
 * Draws a fixed mock of the workbench into a painter. It places a top strip and then, as the width
 * allows, an icon rail, a server list, the terminal work area and an operations panel, each laid
 * out by previewRegions. Every region is painted in turn with theme colours and with sizes fixed
 * here; only the server names, the terminal title and the panel heading are passed-in texts. A
 * final translucent wash of the primary background dims the whole picture. The painter state is
 * saved and restored around the whole call, and again around the clipped terminal.
 */
#include "views/LockedPreviewPainter.h"

#include "theme/AppSettings.h"
#include "theme/FontFamilies.h"
#include "theme/ThemePalettes.h"
#include "views/BrandLogo.h"
#include "views/PreviewGeometry.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace brivane::client {

namespace {

// How far the picture fades into the window background.
constexpr int DIM_ALPHA = 96;
// Pixel sizes of the mock terminal: inset from its area, header band, spacing between text lines,
// and gauge row height.
constexpr int TERMINAL_MARGIN = 16;
constexpr int TERMINAL_HEADER_HEIGHT = 38;
constexpr int TERMINAL_LINE_HEIGHT = 22;
constexpr int GAUGE_HEIGHT = 62;

// Returns a copy of the colour with its alpha replaced, leaving the original untouched.
QColor alpha(const QColor &color, int value)
{
    QColor result = color;
    result.setAlpha(value);
    return result;
}

// The base font supplies only the family and style; pixel size and weight are overridden, so the
// caller's size never carries over.
QFont sizedFont(const QFont &base, int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// An invalid edge colour, as passed with {}, means no outline. The half-pixel inset centres a
// 1-pixel pen on whole pixels and keeps the outline inside rect.
void fillRounded(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &edge)
{
    painter.setPen(edge.isValid() ? QPen(edge, 1) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void drawDot(QPainter &painter, const QPointF &centre, qreal diameter, const QColor &color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
}

// Text elided to the width, vertically centred on `centreY`.
void drawLine(QPainter &painter, const QFont &font, const QColor &color, int x, int centreY, int width,
              const QString &text)
{
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetrics metrics(font);
    // Widths are clamped to 0, so neither the elision width nor the text rectangle goes negative
    // when a region is too narrow.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0, width));
    // The text box is one line tall and centred on centreY: with a metrics height of 17 and
    // centreY 22, the box spans rows 14 to 30.
    painter.drawText(QRect(x, centreY - metrics.height() / 2, std::max(0, width), metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void drawSquare(QPainter &painter, const QRect &rect, const ThemeColors &colors)
{
    fillRounded(painter, rect, 6, colors.bgTertiary.color, colors.border.color);
}

void paintTopStrip(QPainter &painter, const QRect &strip, const ThemeColors &colors, const QFont &uiFont)
{
    painter.fillRect(strip, colors.bgTitleBar.color);
    // QRect::bottom() is the last row inside the strip, so the border line covers the strip's
    // final row rather than sitting below it.
    painter.fillRect(QRect(strip.left(), strip.bottom(), strip.width(), 1), colors.border.color);

    constexpr int logoSize = 22;
    // The logo is requested at the painting device's pixel ratio so it stays sharp in the high-DPI
    // cached pixmap; a missing logo just leaves the gap.
    const QPixmap logo = brandLogo(logoSize, painter.device()->devicePixelRatioF());
    const int logoTop = strip.top() + (strip.height() - logoSize) / 2;
    if (!logo.isNull())
        painter.drawPixmap(QPoint(strip.left() + 14, logoTop), logo);
    // The name starts at x 44, past the logo's 14-pixel margin and 22-pixel width, and is elided
    // to 160 pixels.
    drawLine(painter, sizedFont(uiFont, 14, QFont::DemiBold), colors.text.color, strip.left() + 44,
             strip.center().y(), 160, kPreviewProductName);

    constexpr int square = 26;
    const int top = strip.top() + (strip.height() - square) / 2;
    // Two squares are laid out right to left: the first ends 12 pixels before the strip's right
    // edge, and the second sits 8 pixels further left.
    for (int i = 0; i < 2; ++i)
        drawSquare(painter, QRect(strip.right() - 12 - square - i * (square + 8), top, square, square), colors);
}

void paintRail(QPainter &painter, const QRect &rail, const ThemeColors &colors)
{
    painter.fillRect(rail, colors.bgSecondary.color);
    painter.fillRect(QRect(rail.right(), rail.top(), 1, rail.height()), colors.border.color);
    constexpr int square = 28;
    const int left = rail.left() + (rail.width() - square) / 2;
    // Four 28-pixel squares, centred horizontally, step down 38 pixels at a time from 12 below the
    // rail's top: tops at +12, +50, +88 and +126.
    for (int i = 0; i < 4; ++i)
        drawSquare(painter, QRect(left, rail.top() + 12 + i * (square + 10), square, square), colors);
}

void paintServerList(QPainter &painter, const QRect &list, const ThemeColors &colors,
                     const LockedPreviewTexts &texts, const QFont &uiFont)
{
    painter.fillRect(list, colors.bgSecondary.color);
    painter.fillRect(QRect(list.right(), list.top(), 1, list.height()), colors.border.color);

    // The search box and the cards keep a 12-pixel margin on each side, hence the width minus 24.
    const int inner = list.width() - 24;
    const QRect search(list.left() + 12, list.top() + 12, inner, 32);
    fillRounded(painter, search, 6, colors.bgInput.color, colors.border.color);

    // The first server gets an accent dot, the other two dim ones.
    const QList<std::pair<QString, QColor>> servers = {
        {texts.serverProduction, colors.accent.color},
        {texts.serverEuNode, colors.textDim.color},
        {texts.serverAudit, colors.textDim.color},
    };
    const QFont nameFont = sizedFont(uiFont, 13, QFont::Medium);
    // Cards start 15 pixels below the search box, are 56 tall and sit 9 apart. With the list top
    // at 44 the search box ends on row 87, so the cards start at 102, 166 and 230.
    int top = search.bottom() + 15;
    for (const auto &[name, dot] : servers) {
        const QRect card(list.left() + 12, top, inner, 56);
        fillRounded(painter, card, 8, colors.bgPrimary.color, colors.border.color);
        const int nameY = card.top() + 20;
        drawDot(painter, QPointF(card.left() + 17, nameY), 8, dot);
        // The name begins 30 pixels into the card, after the dot, and keeps 12 pixels clear of the
        // right edge (30 + 12 = 42).
        drawLine(painter, nameFont, colors.text.color, card.left() + 30, nameY, card.width() - 42, name);
        // A faint stand-in for the address line of a real card.
        fillRounded(painter, QRectF(card.left() + 30, card.top() + 35, 96, 6), 3, colors.border.color, {});
        top = card.bottom() + 9;
    }
}

void paintGauges(QPainter &painter, const QRect &row, const ThemeColors &colors, const QFont &uiFont)
{
    constexpr int gap = 12;
    const int count = int(kPreviewGauges.size());
    // Cells share the row after the gaps are removed: a row 500 wide gives (500 − 24) / 3 = 158
    // per cell, and integer division drops the remainder at the right.
    const int cellWidth = (row.width() - gap * (count - 1)) / count;
    const QFont labelFont = sizedFont(uiFont, 12, QFont::Medium);
    const QFontMetrics labelMetrics(labelFont);
    for (int i = 0; i < count; ++i) {
        const PreviewGauge &gauge = kPreviewGauges[i];
        const QRect cell(row.left() + i * (cellWidth + gap), row.top(), cellWidth, row.height());
        fillRounded(painter, cell, 8, colors.bgSecondary.color, colors.border.color);

        const QRect text = cell.adjusted(14, 12, -14, 0);
        painter.setFont(labelFont);
        painter.setPen(colors.textSecondary.color);
        // Label and percentage use the same rectangle, one aligned left and one right, so they
        // share a line at opposite edges of the cell.
        painter.drawText(QRect(text.left(), text.top(), text.width(), labelMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, gauge.label);
        painter.setPen(colors.text.color);
        painter.drawText(QRect(text.left(), text.top(), text.width(), labelMetrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(gauge.percent) + u'%');

        // The track sits 17 pixels above the cell's bottom, and the filled bar is the track scaled
        // by percent: 74 % of a 130-wide track is 96.2 pixels.
        const QRectF track(text.left(), cell.bottom() - 17, text.width(), 6);
        fillRounded(painter, track, 3, colors.bgTertiary.color, {});
        fillRounded(painter, QRectF(track.left(), track.top(), track.width() * gauge.percent / 100.0, 6), 3,
                    colors.accent.color, {});
    }
}

void paintTerminal(QPainter &painter, const QRect &area, const ThemeColors &colors,
                   const LockedPreviewTexts &texts, const QFont &uiFont)
{
    const QRect panel = area.adjusted(TERMINAL_MARGIN, TERMINAL_MARGIN, -TERMINAL_MARGIN, -TERMINAL_MARGIN);
    // An area no larger than twice the margin in either direction leaves nothing to draw.
    if (panel.width() <= 0 || panel.height() <= 0)
        return;
    fillRounded(painter, panel, 10, colors.bgInput.color, colors.border.color);

    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(panel), 10, 10);
    // Clipping to the rounded panel keeps text, the cursor and the gauges from spilling past the
    // corners when the area is small.
    painter.setClipPath(clip);

    const int headerY = panel.top() + TERMINAL_HEADER_HEIGHT / 2;
    drawDot(painter, QPointF(panel.left() + 20, headerY), 8, colors.accent.color);
    // The title starts 32 pixels in, after the dot, and stops 16 short of the right edge.
    drawLine(painter, sizedFont(uiFont, 12, QFont::DemiBold), colors.textSecondary.color, panel.left() + 32,
             headerY, panel.width() - 48, texts.sshSession);
    painter.fillRect(QRect(panel.left(), panel.top() + TERMINAL_HEADER_HEIGHT, panel.width(), 1),
                     colors.border.color);

    const QFont mono = monospaceFont(kDefaultFontFamily, 13);
    const QFontMetrics monoMetrics(mono);
    const int textLeft = panel.left() + 20;
    const int textWidth = panel.width() - 40;
    // The first line is centred 18 pixels below the header divider plus half a line: panel top +
    // 38 + 18 + 11.
    int lineY = panel.top() + TERMINAL_HEADER_HEIGHT + 18 + TERMINAL_LINE_HEIGHT / 2;
    for (const QString &line : kPreviewTerminalLines) {
        // Lines starting with $ are drawn as a prompt. The $ is painted in the accent colour and
        // the rest, after the two-character '$ ' prefix, in the text colour, shifted right by the
        // width of '$ '.
        if (line.startsWith(u'$')) {
            drawLine(painter, mono, colors.accent.color, textLeft, lineY, textWidth, QStringLiteral("$"));
            const int after = monoMetrics.horizontalAdvance(QStringLiteral("$ "));
            drawLine(painter, mono, colors.text.color, textLeft + after, lineY, textWidth - after, line.mid(2));
        } else {
            drawLine(painter, mono, colors.textSecondary.color, textLeft, lineY, textWidth, line);
        }
        lineY += TERMINAL_LINE_HEIGHT;
    }
    // The resting cursor on the line after the last command.
    painter.fillRect(QRect(textLeft, lineY - monoMetrics.ascent() / 2 - 1, monoMetrics.horizontalAdvance(u'M'),
                           monoMetrics.ascent()),
                     alpha(colors.accent.color, 150));

    // Gauges start one line below the cursor line and use the text's left edge and width.
    const int gaugesTop = lineY + TERMINAL_LINE_HEIGHT;
    paintGauges(painter, QRect(textLeft, gaugesTop, textWidth, GAUGE_HEIGHT), colors, uiFont);
    painter.restore();
}

void paintOpsPanel(QPainter &painter, const QRect &panel, const ThemeColors &colors,
                   const LockedPreviewTexts &texts, const QFont &uiFont)
{
    painter.fillRect(panel, colors.bgSecondary.color);
    // The border is the panel's own first column, separating it from the terminal area on its
    // left.
    painter.fillRect(QRect(panel.left(), panel.top(), 1, panel.height()), colors.border.color);
    drawLine(painter, sizedFont(uiFont, 14, QFont::DemiBold), colors.text.color, panel.left() + 20,
             panel.top() + 28, panel.width() - 40, texts.opsCenter);

    // Three placeholder blocks of heights 92, 136 and 92 sit 12 apart below the heading, with tops
    // at +56, +160 and +308.
    int top = panel.top() + 56;
    for (const int height : {92, 136, 92}) {
        fillRounded(painter, QRect(panel.left() + 20, top, panel.width() - 40, height), 8,
                    colors.bgTertiary.color, colors.border.color);
        top += height + 12;
    }
}

} // namespace

void paintLockedPreview(QPainter &painter, const QSize &size, const ThemeColors &colors,
                        const LockedPreviewTexts &texts, const QFont &uiFont)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const QRect whole(QPoint(0, 0), size);
    // The full background is filled first, so spots no region paints, such as the terminal's
    // margin, show the primary colour.
    painter.fillRect(whole, colors.bgPrimary.color);

    const PreviewRegions regions = previewRegions(size);
    paintTopStrip(painter, regions.topStrip, colors, uiFont);
    // Rail, list and ops panel are empty below their width thresholds and are skipped. The top
    // strip and terminal are always called, and the terminal returns early when too small.
    if (!regions.rail.isEmpty())
        paintRail(painter, regions.rail, colors);
    if (!regions.list.isEmpty())
        paintServerList(painter, regions.list, colors, texts, uiFont);
    paintTerminal(painter, regions.terminal, colors, texts, uiFont);
    if (!regions.opsPanel.isEmpty())
        paintOpsPanel(painter, regions.opsPanel, colors, texts, uiFont);

    // DIM_ALPHA 96 of 255 blends the finished picture about 38 % of the way towards the primary
    // background.
    painter.fillRect(whole, alpha(colors.bgPrimary.color, DIM_ALPHA));
    painter.restore();
}

} // namespace brivane::client
