#pragma once

#include <QWidget>

namespace brivane::client {

// A dimmed layer over a window while a modal dialog of it is open; it follows the window's size.
class EditorBackdrop : public QWidget
{
    Q_OBJECT
public:
    explicit EditorBackdrop(QWidget *window);

    // Covers the window and comes to the front.
    void cover();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace brivane::client
