#pragma once

#include <QMainWindow>

namespace brivane::host {

struct AppContext;

// The application's one window. The client's root view becomes its central widget.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(const AppContext &context, QWidget *parent = nullptr);

    void setClientView(QWidget *view);

private:
    void centerOnScreen();
};

} // namespace brivane::host
