#pragma once

#include <QCheckBox>

namespace brivane::client {

class WorkbenchLook;

// A check box drawn as an on/off switch: a rounded track, accented when on, with a round knob. It keeps
// the check box's role, keyboard handling and accessible state.
class SwitchToggle : public QCheckBox
{
    Q_OBJECT
public:
    explicit SwitchToggle(const WorkbenchLook &look, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &position) const override;

private:
    const WorkbenchLook &m_look;
};

} // namespace brivane::client
