#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;

namespace brivane::client {

class CategoryButton;
class CommandRow;
class WorkbenchLook;

// The catalogue of ready-made commands, by category. One category is open at a time (none at first);
// choosing a command asks for it to be typed into the terminal, and the copy button copies it. For a user
// other than root the commands that need privileges carry a sudo badge and are copied with "sudo ".
class CommandAssistantPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int WIDTH = 320;

    explicit CommandAssistantPanel(const WorkbenchLook &look, QWidget *parent = nullptr);

    void setRoot(bool root);
    bool root() const { return m_root; }
    const std::optional<QString> &expandedCategory() const { return m_expanded; }
    // Opens the category and closes the open one; the open one closes.
    void toggleCategory(const QString &id);

Q_SIGNALS:
    // The command as listed; whoever types it adds sudo where it is due.
    void insertRequested(const QString &command);

private:
    struct Category
    {
        QString id;
        CategoryButton *button;
        QWidget *commands;
        QList<CommandRow *> rows;
    };

    void applyRoot();
    void retranslate();
    void restyleAll();
    void showExpanded();

    const WorkbenchLook &m_look;
    bool m_root = true;
    std::optional<QString> m_expanded;
    QLabel *m_title;
    QLabel *m_subtitle;
    QLabel *m_sudoHint;
    QScrollArea *m_scroll;
    QList<Category> m_categories;
};

} // namespace brivane::client
