#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace brivane::client {

// Tells `onWidth` the width of the window that `target` sits in: once the target is shown, and again each
// time that window is resized. The watch belongs to the target and follows it into another window.
class WindowWidthWatch : public QObject
{
public:
    WindowWidthWatch(QWidget *target, std::function<void(int width)> onWidth);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    QWidget *m_target;
    QPointer<QWidget> m_window;
    std::function<void(int width)> m_onWidth;
};

} // namespace brivane::client
