#pragma once

#include "widgets/ClosableButton.h"

namespace brivane::client {

class WorkbenchLook;

// One open file in the editor tab strip: the file name (cut at 200 px), highlighted while active, with
// a close mark while the pointer is over it. A right-click asks for the tab's context menu.
class EditorTabButton : public ClosableButton
{
    Q_OBJECT
public:
    static constexpr int MAX_NAME_WIDTH = 200;

    EditorTabButton(const WorkbenchLook &look, const QString &key, const QString &name,
                    QWidget *parent = nullptr);

    const QString &key() const { return m_key; }
    void setActive(bool active);
    bool active() const { return m_active; }
    // The name as drawn.
    QString shownName() const;

    QRect closeMarkRect() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void contextMenuRequested(QPoint globalPosition);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    const WorkbenchLook &m_look;
    QString m_key;
    bool m_active = false;
};

} // namespace brivane::client
