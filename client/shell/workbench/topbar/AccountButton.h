#pragma once

#include "widgets/FlatButton.h"

namespace brivane::client {

// The account menu's button: the user's initial in a round badge, the user's name when there is room
// for it (cut at 120 px), and a chevron.
class AccountButton : public FlatButton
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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    bool m_labelShown = false;
    bool m_menuOpen = false;
};

} // namespace brivane::client
