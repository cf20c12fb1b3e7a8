#pragma once

#include "widgets/FlatButton.h"

namespace brivane::client {

// A row of the about box that opens a page outside the client: its label and an outward arrow.
class LinkRow : public FlatButton
{
    Q_OBJECT
public:
    explicit LinkRow(const WorkbenchLook &look, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace brivane::client
