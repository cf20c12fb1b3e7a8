#pragma once

#include <QAbstractButton>

class QPainter;

namespace brivane::client {

class WorkbenchLook;

// What the workbench's flat buttons share: a hand cursor, tab focus, a repaint as the pointer comes and
// goes, and a rounded box that shows a focus ring only when the focus came from the keyboard.
class FlatButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit FlatButton(const WorkbenchLook &look, QWidget *parent = nullptr);

    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    // Fills the button's box with `fill`, ringed in the accent colour while it has keyboard focus.
    void paintBox(QPainter &painter, const QColor &fill, qreal radius) const;

    const WorkbenchLook &m_look;

private:
    bool m_focusRing = false; // focus that came from the keyboard
};

} // namespace brivane::client
