#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace brivane::client {

class WorkbenchLook;

// What the terminal area shows instead of a terminal: no connection, connecting, failed, disconnected.
class TerminalOverlay : public QWidget
{
    Q_OBJECT
public:
    struct Content
    {
        bool busy = false;
        QString title;
        QString description;
        QString action; // empty: no button
    };

    TerminalOverlay(const WorkbenchLook &look, QWidget *parent = nullptr);
    void setContent(const Content &content);
    const Content &content() const { return m_content; }

Q_SIGNALS:
    void actionClicked();

private:
    void restyleAll();

    const WorkbenchLook &m_look;
    Content m_content;
    QProgressBar *m_spinner;
    QLabel *m_title;
    QLabel *m_description;
    QPushButton *m_action;
};

} // namespace brivane::client
