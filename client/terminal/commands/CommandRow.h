#pragma once

#include "commands/CommandCatalogue.h"

#include <QFrame>

class QLabel;
class QPushButton;

namespace brivane::client {

class IconButton;
class WorkbenchLook;

// One command of an open category: its number, the sudo badge, the command and its description. A click
// anywhere on the row (or on the command) asks for it to be typed; the copy button, shown while the pointer
// rests on the row, copies it instead.
class CommandRow : public QFrame
{
    Q_OBJECT
public:
    CommandRow(const WorkbenchLook &look, const CatalogueCommand &command, int number,
               QWidget *parent = nullptr);

    const CatalogueCommand &command() const { return m_command; }
    void setRoot(bool root);
    bool badgeShown() const;
    void retranslate();

Q_SIGNALS:
    void insertRequested(const QString &command);
    void copyRequested(const QString &command);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showCopy(bool shown);
    void restyleAll();

    const WorkbenchLook &m_look;
    CatalogueCommand m_command;
    bool m_root = true;
    bool m_hovered = false;
    QLabel *m_number;
    QLabel *m_badge;
    QPushButton *m_text;
    QLabel *m_description;
    IconButton *m_copy;
};

} // namespace brivane::client
