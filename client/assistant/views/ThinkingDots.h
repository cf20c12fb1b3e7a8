#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace brivane::client {

// Three dots that pulse one after another (150 ms apart, a 1.4 s cycle) and a label beside them. Animates
// only while shown.
class ThinkingDots : public QWidget
{
    Q_OBJECT
public:
    ThinkingDots(const QString &label, const QColor &dots, const QColor &text, QWidget *parent = nullptr);

    static constexpr int kCycleMs = 1400;
    static constexpr int kStaggerMs = 150;
    // How strongly dot `index` shows `elapsedMs` into the animation, 0..1.
    static qreal dotStrength(int index, qint64 elapsedMs);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString m_label;
    QColor m_dots;
    QColor m_text;
    QTimer m_frame;
    QElapsedTimer m_clock;
};

} // namespace brivane::client
