#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace brivane::client {

class WorkbenchLook;

// The bar under a terminal whose connection ended, with the way back.
class TerminalFooter : public QWidget
{
    Q_OBJECT
public:
    TerminalFooter(const WorkbenchLook &look, QWidget *parent = nullptr);

Q_SIGNALS:
    void reconnectClicked();

private:
    void restyleAll();

    const WorkbenchLook &m_look;
    QLabel *m_warning;
    QPushButton *m_reconnect;
};

} // namespace brivane::client
