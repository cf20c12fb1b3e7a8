#pragma once

#include <QFrame>

class QLabel;

namespace brivane::client {

class StatusDot;
class WorkbenchLook;

// One figure of the header: a coloured dot and a caption over a large count.
class StatTile : public QFrame
{
    Q_OBJECT
public:
    explicit StatTile(const WorkbenchLook &look, QWidget *parent = nullptr);

    void setFigure(const QString &caption, int count, const QColor &dotColor);
    int count() const { return m_count; }
    QLabel *countLabel() const { return m_countLabel; }
    QLabel *captionLabel() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const WorkbenchLook &m_look;
    StatusDot *m_dot;
    QLabel *m_caption;
    QLabel *m_countLabel;
    int m_count = 0;
};

} // namespace brivane::client
