/*
 * Lays out one command row as a grid: the number, then the badge and the command as a flat push
 * button, then the copy icon, with the wrapping description below spanning two columns. Clicking
 * the command, or releasing the left button inside the row, emits insertRequested with the command
 * as listed. The copy button emits copyRequested with the command passed through forUser for the
 * current root flag. The copy button shows on hover and while the command or the copy button has
 * keyboard focus, tracked through m_hovered and an event filter on both. Texts and colours are
 * refreshed when the look changes, and colours also when hover changes.
 */
#include "commands/CommandRow.h"

#include "theme/ThemePalettes.h"
#include "widgets/IconButton.h"
#include "widgets/WorkbenchLook.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace brivane::client {

CommandRow::CommandRow(const WorkbenchLook &look, const CatalogueCommand &command, int number,
                       QWidget *parent)
    : QFrame(parent), m_look(look), m_command(command)
{
    setObjectName(QStringLiteral("commandRow"));
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);

    m_number = new QLabel(QString::number(number), this);
    m_number->setFixedWidth(18);
    m_number->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_badge = new QLabel(QStringLiteral("sudo"), this);
    m_badge->setObjectName(QStringLiteral("commandSudoBadge"));
    m_badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_text = new QPushButton(command.command, this);
    m_text->setObjectName(QStringLiteral("commandText"));
    m_text->setFlat(true);
    m_text->setCursor(Qt::PointingHandCursor);
    m_text->setFocusPolicy(Qt::TabFocus);
    // The Ignored horizontal policy lets a long command shrink with the panel instead of widening
    // it.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_text->installEventFilter(this);
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("commandDescription"));
    m_description->setWordWrap(true);
    m_copy = new IconButton(look, Glyph::Files, this);
    m_copy->setObjectName(QStringLiteral("commandCopy"));
    m_copy->setBoxSize(24, 13);
    QSizePolicy keepSpace = m_copy->sizePolicy();
    // The copy button keeps its space while hidden, so the row does not reflow when it appears on
    // hover.
    keepSpace.setRetainSizeWhenHidden(true);
    m_copy->setSizePolicy(keepSpace);
    m_copy->installEventFilter(this);
    // These labels let clicks pass through to the row, so a click on the number, the badge or the
    // description still reaches mouseReleaseEvent.
    for (QWidget *passive : {static_cast<QWidget *>(m_number), static_cast<QWidget *>(m_badge),
                             static_cast<QWidget *>(m_description)})
        passive->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(m_badge);
    line->addWidget(m_text, 1);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    grid->addWidget(m_number, 0, 0);
    grid->addLayout(line, 0, 1);
    grid->addWidget(m_copy, 0, 2);
    grid->addWidget(m_description, 1, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    // Inserts the command as listed, without sudo, unlike the copy path below.
    connect(m_text, &QPushButton::clicked, this, [this] { Q_EMIT insertRequested(m_command.command); });
    connect(m_copy, &QAbstractButton::clicked, this,
            [this] { Q_EMIT copyRequested(commandCatalogue::forUser(m_command.command, m_root)); });
    connect(&m_look, &WorkbenchLook::changed, this, [this] {
        retranslate();
        restyleAll();
    });
    // The row starts with the copy button hidden and as root, so the badge stays hidden until the
    // panel applies its own root flag.
    showCopy(false);
    setRoot(true);
    retranslate();
    restyleAll();
}

void CommandRow::setRoot(bool root)
{
    m_root = root;
    // The badge shows only for a user who is not root and a command that needsSudo accepts. The
    // accessible name carries the command as it would be copied.
    m_badge->setVisible(!root && commandCatalogue::needsSudo(m_command.command));
    m_text->setAccessibleName(commandCatalogue::forUser(m_command.command, root));
}

bool CommandRow::badgeShown() const
{
    // Tests isHidden rather than isVisible, so the answer does not depend on whether the row or
    // its category is on screen.
    return !m_badge->isHidden();
}

void CommandRow::retranslate()
{
    // Picks the description for the current interface language; the accessible description follows
    // it.
    m_description->setText(m_command.describe(m_look.language()));
    m_text->setAccessibleDescription(m_description->text());
    m_copy->setToolTipText(m_look.t(QStringLiteral("commandAssistantCopy")));
}

void CommandRow::showCopy(bool shown)
{
    m_copy->setVisible(shown);
}

void CommandRow::enterEvent(QEnterEvent *event)
{
    QFrame::enterEvent(event);
    m_hovered = true;
    showCopy(true);
    restyleAll();
}

void CommandRow::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
    m_hovered = false;
    // After the pointer leaves, the copy button stays only if keyboard focus is still on the
    // command or the copy button.
    showCopy(m_copy->hasFocus() || m_text->hasFocus());
    restyleAll();
}

void CommandRow::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // Fires only when the release lands inside the row, so dragging off the row before releasing
    // inserts nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT insertRequested(m_command.command);
}

bool CommandRow::eventFilter(QObject *watched, QEvent *event)
{
    // A keyboard user reaches the copy button through the command, so it shows while either has focus.
    if (event->type() == QEvent::FocusIn)
        showCopy(true);
    else if (event->type() == QEvent::FocusOut)
        showCopy(m_hovered || m_copy->hasFocus() || m_text->hasFocus());
    // Only watches focus changes; the event goes on to the watched widget unchanged.
    return QFrame::eventFilter(watched, event);
}

void CommandRow::restyleAll()
{
    const ThemeColors &c = m_look.colors();
    restyle(this,
            QStringLiteral("#commandRow { background: %1; border-radius: 6px; }")
                .arg(m_hovered ? c.bgHover.qss() : QStringLiteral("transparent")));
    restyle(m_number,
            QStringLiteral("color: %1; font-size: %2px;").arg(c.textDim.qss()).arg(m_look.fontSize(-2)));
    restyle(m_badge,
            QStringLiteral("color: %1; border: 1px solid %1; border-radius: 4px; padding: 0 4px; "
                           "font-size: %2px;")
                .arg(c.yellow.qss())
                .arg(m_look.fontSize(-3)));
    restyle(m_text,
            QStringLiteral("QPushButton { color: %1; font-family: monospace; font-size: %2px; border: none; "
                           "background: transparent; text-align: left; padding: 0; }"
                           "QPushButton:focus { color: %3; }")
                .arg(c.text.qss())
                .arg(m_look.fontSize(-2))
                .arg(c.accent.qss()));
    restyle(m_description,
            QStringLiteral("color: %1; font-size: %2px;").arg(c.textDim.qss()).arg(m_look.fontSize(-2)));
}

} // namespace brivane::client
