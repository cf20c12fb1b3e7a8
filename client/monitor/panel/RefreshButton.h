#pragma once

#include "widgets/FlatButton.h"

#include <QVariantAnimation>

namespace brivane::client {

// A round-arrow button that turns while work it started is under way.
class RefreshButton : public FlatButton
{
    Q_OBJECT
public:
    explicit RefreshButton(const WorkbenchLook &look, QWidget *parent = nullptr);

    void setSpinning(bool spinning);
    bool spinning() const { return m_spin.state() == QAbstractAnimation::Running; }
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation m_spin;
};

} // namespace brivane::client
