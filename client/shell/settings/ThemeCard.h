#pragma once

#include "theme/ThemePalettes.h"
#include "widgets/FlatButton.h"

namespace brivane::client {

// A theme of the picker, drawn in its own colours: its background, four swatches, its label, and for the
// current theme an accent border and a check mark.
class ThemeCard : public FlatButton
{
    Q_OBJECT
public:
    static constexpr int HEIGHT = 92;

    ThemeCard(const WorkbenchLook &look, const ThemeDefinition &theme, QWidget *parent = nullptr);

    const QString &themeName() const { return m_theme.name; }
    void setCurrent(bool current);

    QSize sizeHint() const override { return {220, HEIGHT}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeDefinition m_theme;
};

} // namespace brivane::client
