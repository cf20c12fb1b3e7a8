#pragma once

#include <QWidget>

class QLabel;

namespace brivane::client {

class SwitchToggle;
class WorkbenchLook;

// A title with a description under it and a switch at the right; the title is the switch's name.
class EditorSwitchRow : public QWidget
{
    Q_OBJECT
public:
    EditorSwitchRow(const WorkbenchLook &look, QWidget *parent = nullptr);

    SwitchToggle *toggle() const { return m_toggle; }
    void setTexts(const QString &title, const QString &description);

private:
    void render();

    const WorkbenchLook &m_look;
    QLabel *m_title;
    QLabel *m_description;
    SwitchToggle *m_toggle;
};

} // namespace brivane::client
