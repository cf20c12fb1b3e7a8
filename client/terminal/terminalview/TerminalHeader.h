#pragma once

#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace brivane::client {

class WorkbenchLook;

// The bar above a terminal: the connection's state and name, and the terminal's tools.
class TerminalHeader : public QWidget
{
    Q_OBJECT
public:
    struct Content
    {
        bool connected = false;
        QString name;
        QString endpoint; // empty: not shown
        bool disconnected = false;
        bool showPaste = false;
        bool showMonitor = false;
        bool monitorOpen = false;
        bool assistantShown = false;
    };

    TerminalHeader(const WorkbenchLook &look, QWidget *parent = nullptr);
    void setContent(const Content &content);

Q_SIGNALS:
    void reconnectClicked();
    void clearClicked();
    void disconnectClicked();
    void pasteClicked();
    void monitorClicked();
    void assistantClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPushButton *addButton(const char *objectName, void (TerminalHeader::*clicked)());
    // Tools that do not fit go into the "more" menu, from the right.
    void fitTools();
    void retranslate();
    void restyleAll();

    const WorkbenchLook &m_look;
    Content m_content;
    QLabel *m_dot;
    QLabel *m_name;
    QLabel *m_endpoint;
    QLabel *m_badge;
    QPushButton *m_reconnect;
    QPushButton *m_clear;
    QPushButton *m_disconnect;
    QPushButton *m_paste;
    QPushButton *m_monitor;
    QPushButton *m_assistant;
    QToolButton *m_more;
    QMenu *m_moreMenu;
    QList<QPushButton *> m_tools;
};

} // namespace brivane::client
