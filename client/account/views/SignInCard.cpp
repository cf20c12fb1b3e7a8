/*
 * Builds the sign-in card in one of two layouts chosen at construction. The two-column layout has
 * an identity side and a fixed-width action column; the single-column layout centres one column
 * and puts the action controls inside a framed card. Both use the same button, hint, keychain
 * notice, error and two check-marked notes, created before the layout is built. setContent fills
 * them, and setHandoffHelp inserts a caller's widget right after the error label in whichever
 * layout holds the action controls. paintEvent draws the card background itself and repaints when
 * the theme changes.
 */
#include "views/SignInCard.h"

#include "theme/AppSettings.h"
#include "theme/StyleSheet.h"
#include "theme/ThemeStore.h"
#include "views/BrandLogo.h"
#include "views/CheckMark.h"
#include "views/TextLabel.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace brivane::client {

namespace {

constexpr qreal CARD_RADIUS = 16;

int interfaceFontSize()
{
    // pixelSize() is -1 when the application font was set in points, and then the rule's fallback
    // size is used.
    const int size = QApplication::font().pixelSize();
    return size > 0 ? size : kUiFontSizeRule.fallback;
}

QLabel *heading(QWidget *parent, int pixelSize, int weight)
{
    QLabel *label = textLabel(parent);
    // Size and weight are applied through the label's own style sheet, with weight given
    // numerically such as 700.
    label->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: %2;").arg(pixelSize).arg(weight));
    return label;
}

QLabel *logoLabel(QWidget *parent, int size)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(size, size);
    // The pixmap is made once, at the parent's pixel ratio at construction; a null logo leaves the
    // label empty at its fixed size.
    label->setPixmap(brandLogo(size, parent->devicePixelRatioF()));
    label->setAccessibleName(QStringLiteral("Brivane"));
    return label;
}

} // namespace

SignInCard::SignInCard(Variant variant, const ThemeStore &themes, QWidget *parent)
    : QWidget(parent)
    , m_variant(variant)
    , m_themes(themes)
{
    setObjectName(QStringLiteral("signInCard"));
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("signInButton"));
    // The dynamic properties let the style sheet pick the primary, large-text button look.
    m_button->setProperty(kVariantProperty, QStringLiteral("primary"));
    m_button->setProperty(kTextSizeProperty, QStringLiteral("large"));
    m_button->setMinimumHeight(44);
    m_button->setCursor(Qt::PointingHandCursor);
    // Clicks are only forwarded as signInClicked; the card itself does nothing else with them.
    connect(m_button, &QPushButton::clicked, this, &SignInCard::signInClicked);

    m_hint = textLabel(this, "secondary", "small");
    m_hint->setObjectName(QStringLiteral("signInHint"));
    m_hint->setAlignment(Qt::AlignHCenter);

    m_keychainNotice = textLabel(this, "secondary", "small");
    m_keychainNotice->setObjectName(QStringLiteral("keychainNotice"));
    m_keychainNotice->setAlignment(Qt::AlignHCenter);
    m_keychainNotice->setContentsMargins(0, 8, 0, 0);
    // Hidden until setContent supplies a non-empty notice; the same holds for the error label
    // below.
    m_keychainNotice->hide();

    m_error = textLabel(this);
    m_error->setObjectName(QStringLiteral("signInError"));
    m_error->setProperty(kSurfaceProperty, QStringLiteral("error"));
    // Selectable so the error text can be copied.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->hide();

    m_browserNote = textLabel(this, "secondary");
    m_vaultNote = textLabel(this, "secondary");

    // Both builders place the labels created above; noteRow later moves the two notes into rows
    // with a check mark.
    if (variant == Variant::TwoColumn)
        buildTwoColumns();
    else
        buildSingleColumn();

    connect(&themes, &ThemeStore::changed, this, qOverload<>(&QWidget::update));
}

void SignInCard::buildTwoColumns()
{
    const int uiSize = interfaceFontSize();
    setMinimumHeight(MIN_HEIGHT);

    auto *identity = new QWidget(this);
    auto *left = new QVBoxLayout(identity);
    left->setContentsMargins(40, 40, 40, 36);
    left->setSpacing(0);
    m_logo = logoLabel(identity, 48);
    m_title = heading(identity, derivedFontSize(uiSize, 11), 700);
    m_subtitle = textLabel(identity, "secondary", "large");
    m_securityTitle = heading(identity, uiSize, 600);
    left->addWidget(m_logo);
    left->addSpacing(24);
    left->addWidget(m_title);
    left->addSpacing(8);
    left->addWidget(m_subtitle);
    left->addSpacing(32);
    // The stretch pushes the security heading and notes to the bottom of the identity column,
    // while logo and titles stay at the top.
    left->addStretch(1);
    left->addWidget(m_securityTitle);
    left->addSpacing(14);
    left->addWidget(noteRow(m_browserNote));
    left->addSpacing(12);
    left->addWidget(noteRow(m_vaultNote));

    auto *action = new QWidget(this);
    action->setObjectName(QStringLiteral("signInActionColumn"));
    // paintEvent paints this column's background as the last ACTION_COLUMN_WIDTH pixels of the
    // card, so the fixed width keeps the painted split aligned with the widgets.
    action->setFixedWidth(ACTION_COLUMN_WIDTH);
    auto *right = new QVBoxLayout(action);
    right->setContentsMargins(36, 36, 36, 36);
    right->setSpacing(0);
    // Stretches above and below centre the button block vertically in the action column.
    right->addStretch(1);
    right->addWidget(m_button);
    right->addSpacing(14);
    right->addWidget(m_hint);
    right->addWidget(m_keychainNotice);
    right->addSpacing(18);
    right->addWidget(m_error);
    right->addStretch(1);
    // Remembered so setHandoffHelp inserts into the layout that holds m_error.
    m_actionLayout = right;

    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(identity, 1);
    columns->addWidget(action);
}

void SignInCard::buildSingleColumn()
{
    const int uiSize = interfaceFontSize();

    auto *column = new QWidget(this);
    column->setMaximumWidth(COLUMN_MAX_WIDTH);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *identity = new QHBoxLayout;
    identity->setSpacing(14);
    m_logo = logoLabel(column, 44);
    m_title = heading(column, derivedFontSize(uiSize, 5), 700);
    m_subtitle = textLabel(column, "secondary");
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    identity->addWidget(m_logo, 0, Qt::AlignVCenter);
    identity->addLayout(titles, 1);
    stack->addLayout(identity);
    stack->addSpacing(24);

    auto *card = new QFrame(column);
    card->setProperty(kSurfaceProperty, QStringLiteral("secondary"));
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(20, 22, 20, 22);
    inside->setSpacing(0);
    auto *divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    inside->addWidget(m_button);
    inside->addSpacing(12);
    inside->addWidget(m_hint);
    inside->addWidget(m_keychainNotice);
    inside->addSpacing(18);
    inside->addWidget(divider);
    inside->addSpacing(18);
    inside->addWidget(noteRow(m_browserNote));
    inside->addSpacing(12);
    inside->addWidget(noteRow(m_vaultNote));
    inside->addSpacing(16);
    inside->addWidget(m_error);
    m_actionLayout = inside;
    stack->addWidget(card);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(COLUMN_PADDING, 32, COLUMN_PADDING, 32);
    outer->addStretch(1);
    // AlignHCenter keeps the column at its own width, at most COLUMN_MAX_WIDTH, instead of filling
    // the card, and the stretches around it centre it vertically.
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

QWidget *SignInCard::noteRow(QLabel *note)
{
    // The row takes the note's current parent, then the note is moved into the row, so the row and
    // everything in it end up in the same widget tree.
    auto *row = new QWidget(note->parentWidget());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    note->setParent(row);
    // AlignTop keeps the check mark beside the first line when the note wraps.
    layout->addWidget(new CheckMark(m_themes, row), 0, Qt::AlignTop);
    layout->addWidget(note, 1);
    return row;
}

void SignInCard::setHandoffHelp(QWidget *help)
{
    // indexOf(m_error) + 1 places the help directly under the error label. A second call inserts
    // its widget above the first one.
    m_actionLayout->insertWidget(m_actionLayout->indexOf(m_error) + 1, help);
}

void SignInCard::setContent(const Content &content)
{
    m_title->setText(content.title);
    m_subtitle->setText(content.subtitle);
    // Only buildTwoColumns creates m_securityTitle, so the single column skips securityTitle.
    if (m_securityTitle)
        m_securityTitle->setText(content.securityTitle);
    m_browserNote->setText(content.securityBrowser);
    m_vaultNote->setText(content.securityVault);
    m_hint->setText(content.hint);
    m_button->setText(content.buttonLabel);
    m_button->setEnabled(content.buttonEnabled);
    m_error->setText(content.error);
    // The error and the keychain notice are shown only while their text is non-empty.
    m_error->setVisible(!content.error.isEmpty());
    m_keychainNotice->setText(content.keychainNotice);
    m_keychainNotice->setVisible(!content.keychainNotice.isEmpty());
}

void SignInCard::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = m_themes.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The single column paints a flat rectangle with side borders and an accent line along the
    // top, with no rounded frame or glow.
    if (m_variant == Variant::SingleColumn) {
        painter.fillRect(rect(), colors.bgPrimary.color);
        painter.fillRect(QRect(0, 0, 1, height()), colors.border.color);
        painter.fillRect(QRect(width() - 1, 0, 1, height()), colors.border.color);
        painter.fillRect(QRect(0, 0, width(), 1), colors.accent.color);
        return;
    }

    // The half-pixel inset puts the 1-pixel outline on whole pixels inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, CARD_RADIUS, CARD_RADIUS);
    painter.fillPath(outline, colors.bgSecondary.color);

    painter.save();
    painter.setClipPath(outline);
    // A faint accent glow behind the logo; on light backgrounds the few steps of such a faint gradient
    // show as rings, so only dark palettes get it.
    if (colors.bgSecondary.color.lightness() < 128) {
        QColor glow = colors.accent.color;
        glow.setAlpha(34);
        // Centred at (64, 64), the middle of the 48-pixel logo placed 40 pixels in, the glow fades
        // to nothing 340 pixels out.
        QRadialGradient gradient(QPointF(64, 64), 340);
        gradient.setColorAt(0, glow);
        glow.setAlpha(0);
        gradient.setColorAt(1, glow);
        painter.fillRect(rect(), gradient);
    }

    // The action column is filled inside the clip, so its right-hand corners follow the rounded
    // outline.
    const int split = width() - ACTION_COLUMN_WIDTH;
    painter.fillRect(QRect(split, 0, ACTION_COLUMN_WIDTH, height()), colors.bgPrimary.color);
    painter.fillRect(QRect(split, 0, 1, height()), colors.border.color);
    painter.restore();

    // The outline is stroked after restore removes the clip, so the full pen width is drawn over
    // both column fills rather than half of it being clipped away.
    painter.setPen(QPen(colors.border.color, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

} // namespace brivane::client
