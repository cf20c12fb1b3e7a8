#pragma once

#include <QPoint>
#include <QWidget>

namespace brivane::client {

class WorkbenchLook;

// A drag handle between two regions. It reports the pointer in global coordinates from the press until
// the release; the owner turns that into a size. While dragging, the bar is drawn in the accent colour
// and the resize cursor stays wherever the pointer goes.
class ResizeBar : public QWidget
{
    Q_OBJECT
public:
    // Vertical: a bar between columns, dragged sideways. Horizontal: between rows, dragged up and down.
    ResizeBar(const WorkbenchLook &look, Qt::Orientation orientation, int lineWidth,
              QWidget *parent = nullptr);
    ~ResizeBar() override;

    bool dragging() const { return m_dragging; }
    void setOrientation(Qt::Orientation orientation);

Q_SIGNALS:
    void dragStarted(QPoint globalPosition);
    void dragged(QPoint globalPosition);
    void dragFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void finish();

    const WorkbenchLook &m_look;
    Qt::Orientation m_orientation;
    int m_lineWidth;
    bool m_dragging = false;
    bool m_hovered = false;
};

} // namespace brivane::client
