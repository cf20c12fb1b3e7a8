/*
 * A find bar that forwards edits in its field and clicks on its buttons as signals, leaving
 * matching and navigation to whoever listens. The constructor wires the line edit's textChanged to
 * queryChanged and each tool button to its request signal. An event filter on the field turns
 * Enter, Shift+Enter and Escape into the same request signals. setTexts, setStatus and setColors
 * only relabel or restyle the parts.
 */
#include "view/TerminalSearchBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace brivane::client {

TerminalSearchBar::TerminalSearchBar(QWidget *parent)
    : QFrame(parent), m_field(new QLineEdit(this)), m_status(new QLabel(this)),
      m_previous(new QToolButton(this)), m_next(new QToolButton(this)), m_close(new QToolButton(this))
{
    setObjectName(QStringLiteral("terminalSearchBar"));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 4, 4);
    layout->setSpacing(4);
    m_field->setMinimumWidth(180);
    m_field->setClearButtonEnabled(true);
    m_previous->setText(QStringLiteral("\u2191"));
    m_next->setText(QStringLiteral("\u2193"));
    m_close->setText(QStringLiteral("\u2715"));
    // The buttons take no focus, so clicking them does not move keyboard focus out of the query
    // field.
    for (QToolButton *button : {m_previous, m_next, m_close}) {
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
    }
    // Stretch factor 1 gives the field all spare width; the status label and the buttons keep
    // their size hints.
    layout->addWidget(m_field, 1);
    layout->addWidget(m_status);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_close);

    connect(m_field, &QLineEdit::textChanged, this, &TerminalSearchBar::queryChanged);
    connect(m_previous, &QToolButton::clicked, this, &TerminalSearchBar::previousRequested);
    connect(m_next, &QToolButton::clicked, this, &TerminalSearchBar::nextRequested);
    connect(m_close, &QToolButton::clicked, this, &TerminalSearchBar::closeRequested);
    // The filter sees the field's key presses before QLineEdit handles them, so Enter and Escape
    // can be taken here.
    m_field->installEventFilter(this);
}

QString TerminalSearchBar::query() const
{
    return m_field->text();
}

void TerminalSearchBar::setTexts(const QString &placeholder, const QString &previous, const QString &next,
                                 const QString &close)
{
    m_field->setPlaceholderText(placeholder);
    m_field->setAccessibleName(placeholder);
    m_previous->setAccessibleName(previous);
    m_previous->setToolTip(previous);
    m_next->setAccessibleName(next);
    m_next->setToolTip(next);
    m_close->setAccessibleName(close);
    m_close->setToolTip(close);
}

void TerminalSearchBar::setStatus(const QString &status)
{
    m_status->setText(status);
    m_status->setAccessibleName(status);
}

void TerminalSearchBar::setColors(const QColor &background, const QColor &foreground, const QColor &border)
{
    // The rules are scoped by the object name set in the constructor, so they do not cascade into
    // unrelated widgets; %2 colours the label and button text, %3 the border.
    setStyleSheet(
        QStringLiteral("#terminalSearchBar { background: %1; border: 1px solid %3; border-radius: 6px; }"
                       "#terminalSearchBar QLabel, #terminalSearchBar QToolButton { color: %2; }")
            .arg(background.name(), foreground.name(), border.name()));
}

bool TerminalSearchBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                Q_EMIT nextRequested();
            else
                Q_EMIT previousRequested();
            // Returning true keeps the key from reaching the line edit.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            Q_EMIT closeRequested();
            return true;
        }
    }
    // Other events, and keys on any other watched object, go through the base filter unchanged.
    return QFrame::eventFilter(watched, event);
}

} // namespace brivane::client
