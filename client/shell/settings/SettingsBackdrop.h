#pragma once

#include <QWidget>

namespace brivane::client {

// Black at half opacity over the whole window while the settings dialog is open; it follows the window's
// size.
class SettingsBackdrop : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsBackdrop(QWidget *window);

    void cover();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace brivane::client
