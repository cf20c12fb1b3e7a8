#pragma once

#include "settings/SettingsSection.h"
#include "widgets/FlatButton.h"

namespace brivane::client {

// An entry of the section list: its icon and label; the current one in the accent colour, bold, on the
// hover background.
class SectionButton : public FlatButton
{
    Q_OBJECT
public:
    SectionButton(const WorkbenchLook &look, SettingsSection section, QWidget *parent = nullptr);

    SettingsSection section() const { return m_section; }
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    // Re-reads the label in the interface language.
    void render();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingsSection m_section;
    bool m_current = false;
};

} // namespace brivane::client
