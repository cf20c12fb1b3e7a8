#pragma once

#include "widgets/FlatButton.h"
#include "widgets/Glyph.h"

namespace brivane::client {

// A category of the command assistant: its icon, its name, how many commands it holds, and a chevron that
// turns while it is open. Checked while open.
class CategoryButton : public FlatButton
{
    Q_OBJECT
public:
    CategoryButton(const WorkbenchLook &look, Glyph glyph, QWidget *parent = nullptr);

    void setLabels(const QString &name, const QString &count);
    QSize sizeHint() const override;
    // The name elides before the button pushes the panel wider.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_glyph;
    QString m_count;
};

} // namespace brivane::client
