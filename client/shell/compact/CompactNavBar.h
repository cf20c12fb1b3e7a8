#pragma once

#include "compact/CompactState.h"

#include <QWidget>

namespace brivane::client {

class CompactNavButton;
class WorkbenchLook;

// The bar along the bottom edge: one equal button per view; a press switches the view.
class CompactNavBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int HEIGHT = 64;

    CompactNavBar(const WorkbenchLook &look, CompactState &state, QWidget *parent = nullptr);

    CompactNavButton *button(CompactView view) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render();

    const WorkbenchLook &m_look;
    CompactState &m_state;
    QList<std::pair<CompactView, CompactNavButton *>> m_buttons;
};

} // namespace brivane::client
