#pragma once

#include <QColor>
#include <QFrame>

class QLabel;
class QProgressBar;

namespace brivane::client {

class WorkbenchLook;

// A card with a label, a value, a bar and a detail line (also its tooltip).
class MonitorGauge : public QFrame
{
    Q_OBJECT
public:
    struct Content
    {
        QString label;
        QString value;
        QString detail;
        double fill = 0; // 0–100
        QColor color;
    };

    MonitorGauge(const WorkbenchLook &look, const QString &objectName, QWidget *parent = nullptr);
    void setContent(const Content &content);
    const Content &content() const { return m_content; }

private:
    void restyleAll();

    const WorkbenchLook &m_look;
    Content m_content;
    QLabel *m_label;
    QLabel *m_value;
    QProgressBar *m_bar;
    QLabel *m_detail;
};

} // namespace brivane::client
