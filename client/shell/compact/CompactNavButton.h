#pragma once

#include "widgets/FlatButton.h"
#include "widgets/Glyph.h"

namespace brivane::client {

// One button of the compact layout's navigation bar: an icon over its label, on a soft accent tint while
// its view is the current one.
class CompactNavButton : public FlatButton
{
    Q_OBJECT
public:
    CompactNavButton(const WorkbenchLook &look, Glyph glyph, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_glyph;
};

} // namespace brivane::client
