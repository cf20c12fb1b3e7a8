#pragma once

#include "widgets/ClosableButton.h"
#include "widgets/Glyph.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace brivane::client {

class WorkbenchLook;

// One row of an overlay menu: an optional icon, the text, and an optional close mark at the right.
class MenuRow : public ClosableButton
{
    Q_OBJECT
public:
    MenuRow(const WorkbenchLook &look, const QString &text, std::optional<Glyph> glyph, int fontStep,
            QWidget *parent = nullptr);

    void setAccented(bool accented);
    void setClosable(bool closable);
    QRect closeMarkRect() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const WorkbenchLook &m_look;
    std::optional<Glyph> m_glyph;
    int m_fontStep;
    bool m_accented = false;
    bool m_closable = false;
};

// A small menu drawn inside the window, above everything else. Any mouse press outside it closes it
// (the press still reaches what was clicked), as do Escape and a change of the window's size. Presses on
// the anchor are left to the anchor, which usually toggles the menu itself.
class OverlayMenu : public QFrame
{
    Q_OBJECT
public:
    OverlayMenu(const WorkbenchLook &look, QWidget *window);
    ~OverlayMenu() override;

    void setAnchor(QWidget *anchor) { m_anchor = anchor; }
    // Rows added later are at least this wide.
    void setMinimumRowWidth(int width) { m_minimumRowWidth = width; }
    void addWidget(QWidget *widget);
    void addSeparator();
    // The row closes the menu, then runs the action.
    MenuRow *addItem(const QString &text, std::optional<Glyph> glyph, int fontStep,
                     std::function<void()> action);

    // Shows the menu with its top-left corner at a point of the window.
    void popupAt(QPoint windowPosition);
    // Hides the menu and reports closed() once.
    void dismiss();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    const WorkbenchLook &m_look;
    QVBoxLayout *m_rows;
    QPointer<QWidget> m_anchor;
    int m_minimumRowWidth = 150;
    bool m_open = false;
};

} // namespace brivane::client
