/*
 * An inline line edit with save and cancel buttons for changing the group of one connection. open
 * records the connection id and fills the field. Enter and the check button both emit saved with
 * that id and the field's text exactly as typed; Escape and the cross emit cancelled. Hiding the
 * editor is left to whoever handles these signals. The placeholder, accessible name, button titles
 * and font size follow the look.
 */
#include "inventory/GroupEditor.h"

#include "inventory/InventoryButton.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace brivane::client {

GroupEditor::GroupEditor(const WorkbenchLook &look, QWidget *parent) : QWidget(parent), m_look(look)
{
    setObjectName(QStringLiteral("groupEditor"));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("groupField"));
    m_save = new InventoryButton(look, InventoryGlyph::Check, this);
    m_save->setObjectName(QStringLiteral("groupSave"));
    m_save->setSide(24);
    m_cancel = new InventoryButton(look, InventoryGlyph::Close, this);
    m_cancel->setObjectName(QStringLiteral("groupCancel"));
    m_cancel->setSide(24);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(m_field, 1);
    row->addWidget(m_save);
    row->addWidget(m_cancel);

    connect(m_field, &QLineEdit::returnPressed, this,
            [this] { Q_EMIT saved(m_connectionId, m_field->text()); });
    connect(m_save, &InventoryButton::clicked, this,
            [this] { Q_EMIT saved(m_connectionId, m_field->text()); });
    connect(m_cancel, &InventoryButton::clicked, this, &GroupEditor::cancelled);
    connect(&look, &WorkbenchLook::changed, this, &GroupEditor::render);
    render();
}

void GroupEditor::open(const QString &connectionId, const QString &text)
{
    m_connectionId = connectionId;
    m_field->setText(text);
    // Selecting everything lets typing replace the current group at once.
    m_field->selectAll();
    show();
    // raise puts the editor above its sibling widgets so it is not hidden behind them.
    raise();
    m_field->setFocus(Qt::OtherFocusReason);
}

void GroupEditor::keyPressEvent(QKeyEvent *event)
{
    // Escape is consumed here and emits cancelled. Every other key goes to QWidget's default
    // handling.
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT cancelled();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GroupEditor::render()
{
    const QString placeholder = m_look.t(QStringLiteral("defaultGroup"));
    m_field->setPlaceholderText(placeholder);
    m_field->setAccessibleName(m_look.t(QStringLiteral("groupLabel")));
    // The field uses a font two steps below the base, with small padding and min-height 0, so no
    // style minimum makes it taller than that.
    restyle(m_field,
            QStringLiteral("QLineEdit { font-size: %1px; padding: 1px 6px; min-height: 0; }")
                .arg(m_look.fontSize(-2)));
    m_save->setTitle(m_look.t(QStringLiteral("save")));
    m_cancel->setTitle(m_look.t(QStringLiteral("cancel")));
}

} // namespace brivane::client
