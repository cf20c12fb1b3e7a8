#pragma once

#include <QWidget>

class QHBoxLayout;

namespace brivane::client {

class WorkbenchLook;

// "/" and one button per directory of the current path (the current one included, labelled with its last
// segment), and a "Home" button when asked for. Scrolls sideways when long.
class PathBreadcrumb : public QWidget
{
    Q_OBJECT
public:
    explicit PathBreadcrumb(const WorkbenchLook &look, QWidget *parent = nullptr);

    // `topPath`: where "/" leads; `homePath` empty for no "Home" button.
    void setPath(const QString &currentPath, const QString &topPath, const QString &homePath);

Q_SIGNALS:
    void navigate(const QString &path);

private:
    const WorkbenchLook &m_look;
    QWidget *m_row;
    QHBoxLayout *m_buttons;
    QString m_shown;
};

} // namespace brivane::client
