#pragma once

#include "widgets/FlatButton.h"

namespace brivane::client {

// A small flat button with a copy icon, or a check mark while it is marked done.
class CopyIconButton : public FlatButton
{
    Q_OBJECT
public:
    explicit CopyIconButton(const WorkbenchLook &look, QWidget *parent = nullptr);

    void setDone(bool done);
    bool done() const { return m_done; }

    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_done = false;
};

} // namespace brivane::client
