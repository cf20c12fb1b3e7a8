/*
 * A hand-painted rounded card holding a status dot and caption above a large count; setFigure
 * fills all three and restyles the labels from the current look, while paintEvent draws the card's
 * border and background from the same colours.
 */
#include "compact/StatTile.h"

#include "compact/StatusDot.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace brivane::client {

StatTile::StatTile(const WorkbenchLook &look, QWidget *parent)
    : QFrame(parent), m_look(look), m_dot(new StatusDot(7, false, this)), m_caption(new QLabel(this)),
      m_countLabel(new QLabel(this))
{
    m_caption->setTextFormat(Qt::PlainText);
    // Plain text keeps a caption or count containing markup characters from being read as rich
    // text.
    m_countLabel->setTextFormat(Qt::PlainText);
    m_countLabel->setObjectName(QStringLiteral("statCount"));
    auto *captionRow = new QHBoxLayout;
    captionRow->setSpacing(6);
    captionRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    captionRow->addWidget(m_caption, 1);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    column->addLayout(captionRow);
    column->addWidget(m_countLabel);
}

void StatTile::setFigure(const QString &caption, int count, const QColor &dotColor)
{
    m_count = count;
    const ThemeColors &colors = m_look.colors();
    m_dot->setColor(dotColor);
    m_caption->setText(caption);
    m_countLabel->setText(QString::number(count));
    // Screen readers get the caption as the tile's name and the count as its description.
    setAccessibleName(caption);
    setAccessibleDescription(QString::number(count));
    update();
    restyle(m_caption,
            QStringLiteral("font-size: %1px; color: %2; background: transparent;")
                .arg(m_look.fontSize(-2))
                .arg(colors.textSecondary.qss()));
    restyle(m_countLabel,
            QStringLiteral("font-size: %1px; font-weight: 700; color: %2; background: transparent;")
                .arg(m_look.fontSize(8))
                .arg(colors.text.qss()));
}

void StatTile::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_look.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.border.color, 1));
    painter.setBrush(colors.bgSecondary.color);
    // Insetting by half a pixel puts the 1-pixel pen on pixel centres: a 100×40 tile strokes the
    // rectangle (0.5, 0.5)–(99.5, 39.5), keeping the border crisp and inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace brivane::client
