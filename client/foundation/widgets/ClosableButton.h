#pragma once

#include <QAbstractButton>

namespace brivane::client {

// A button with a close mark in it: a click on the mark asks to close instead of clicking the button.
class ClosableButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ClosableButton(QWidget *parent = nullptr);

    // Where the close mark is, in this widget's coordinates; empty while it is not shown.
    virtual QRect closeMarkRect() const = 0;
    bool pointerOnCloseMark() const { return m_onMark; }

Q_SIGNALS:
    void closeRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void trackPointer(QPoint position);

    bool m_onMark = false;
    bool m_pressedOnMark = false;
};

} // namespace brivane::client
