#pragma once

#include <QAbstractButton>

namespace brivane::client {

class WorkbenchLook;

// The account menu's button: the user's initial in a round badge, the user's name when there is room
// for it (cut at 120 px), and a chevron.
class AccountButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int MAX_TEXT_WIDTH = 120;

    explicit AccountButton(const WorkbenchLook &look, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return m_label; }
    void setLabelShown(bool shown);
    bool labelShown() const { return m_labelShown; }
    // The label as drawn: cut with an ellipsis at MAX_TEXT_WIDTH.
    QString shownLabel() const;
    void setMenuOpen(bool open);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    const WorkbenchLook &m_look;
    bool m_focusRing = false; // focus that came from the keyboard
    QString m_label;
    bool m_labelShown = false;
    bool m_menuOpen = false;
};

} // namespace brivane::client
