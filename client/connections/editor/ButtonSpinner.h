#pragma once

#include <QColor>
#include <QObject>

class QAbstractButton;
class QTimer;

namespace brivane::client {

// A turning arc shown as a button's icon while the button's work runs.
class ButtonSpinner : public QObject
{
    Q_OBJECT
public:
    explicit ButtonSpinner(QAbstractButton &button);

    void start(const QColor &color);
    void stop();
    bool running() const;

private:
    void paintFrame();

    QAbstractButton &m_button;
    QTimer *m_timer;
    QColor m_color;
    int m_angle = 0;
};

} // namespace brivane::client
