#pragma once

#include "inventory/InventoryGlyph.h"
#include "widgets/FlatButton.h"

namespace brivane::client {

// A small square icon button of the host inventory. Its title is its tooltip and accessible name.
class InventoryButton : public FlatButton
{
    Q_OBJECT
public:
    InventoryButton(const WorkbenchLook &look, InventoryGlyph glyph, QWidget *parent = nullptr);

    void setGlyph(InventoryGlyph glyph);
    InventoryGlyph glyph() const { return m_glyph; }
    void setTitle(const QString &title);
    QString title() const { return accessibleName(); }
    // Drawn in red while hovered: a destructive action.
    void setDanger(bool danger) { m_danger = danger; }
    void setSide(int side);
    // Turns the glyph, for a button that spins while its work runs.
    void setRotation(qreal degrees);

    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    InventoryGlyph m_glyph;
    bool m_danger = false;
    int m_side = 26;
    qreal m_rotation = 0;
};

} // namespace brivane::client
