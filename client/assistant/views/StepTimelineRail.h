#pragma once

#include <QColor>
#include <QWidget>

namespace brivane::client {

// The left edge of a step: its dot, and the line down to the next step.
class StepTimelineRail : public QWidget
{
    Q_OBJECT
public:
    StepTimelineRail(const QColor &dot, const QColor &line, bool withLine, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_dot;
    QColor m_line;
    bool m_withLine;
};

} // namespace brivane::client
