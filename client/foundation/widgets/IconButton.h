#pragma once

#include "widgets/FlatButton.h"
#include "widgets/Glyph.h"

namespace brivane::client {

// A flat button with a line icon and an optional label beside it: quiet until hovered, accented while
// highlighted. The tooltip doubles as the accessible name when there is no label.
class IconButton : public FlatButton
{
    Q_OBJECT
public:
    IconButton(const WorkbenchLook &look, Glyph glyph, QWidget *parent = nullptr);

    void setGlyph(Glyph glyph);
    Glyph glyph() const { return m_glyph; }
    // Highlighted buttons sit on the soft accent tint, or on the hover colour where the tint would be
    // too loud.
    enum class HighlightFill { AccentSoft, Hover };
    void setHighlightFill(HighlightFill fill) { m_highlightFill = fill; }
    void setHighlighted(bool highlighted);
    bool highlighted() const { return m_highlighted; }
    // The label's size as a step from the interface font size.
    void setLabelStep(int step);
    void setBoxSize(int height, int iconSize);
    void setToolTipText(const QString &text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_glyph;
    bool m_highlighted = false;
    HighlightFill m_highlightFill = HighlightFill::AccentSoft;
    int m_labelStep = -1;
    int m_height = 32;
    int m_iconSize = 18;
};

} // namespace brivane::client
