#pragma once

#include <QColor>
#include <QWidget>

namespace brivane::client {

// A small filled circle, optionally inside a soft glow of its own colour.
class StatusDot : public QWidget
{
    Q_OBJECT
public:
    StatusDot(int diameter, bool glow, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_diameter;
    bool m_glow;
    QColor m_color;
};

} // namespace brivane::client
