#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace brivane::client {

class WorkbenchLook;

// The top of the remote file panel: a small upper-case kicker above the title, and room at the right of
// the kicker for the tab's own tools.
class PanelHeader : public QWidget
{
    Q_OBJECT
public:
    explicit PanelHeader(const WorkbenchLook &look, QWidget *parent = nullptr);

    void setTexts(const QString &kicker, const QString &title);
    // The tools shown at the right; nullptr for none. The header takes the widget; a widget it showed
    // before is hidden, not deleted.
    void setTools(QWidget *tools);

    QLabel *kicker() const { return m_kicker; }
    QLabel *title() const { return m_title; }
    QWidget *tools() const { return m_tools; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void elideTitle();

    const WorkbenchLook &m_look;
    QLabel *m_kicker;
    QLabel *m_title;
    QWidget *m_toolSlot;
    QPointer<QWidget> m_tools;
    QString m_fullTitle;
};

} // namespace brivane::client
