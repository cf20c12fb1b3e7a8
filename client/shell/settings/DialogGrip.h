#pragma once

#include <QWidget>

namespace brivane::client {

class WorkbenchLook;

// The square in a dialog's bottom-right corner that resizes it: it reports where the pointer went down and
// every move while the button is held, in global coordinates.
class DialogGrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SIZE = 20;

    explicit DialogGrip(const WorkbenchLook &look, QWidget *parent = nullptr);

    // Re-reads the name in the interface language.
    void render();

Q_SIGNALS:
    void pressed(QPoint global);
    void dragged(QPoint global);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    const WorkbenchLook &m_look;
    bool m_dragging = false;
};

} // namespace brivane::client
