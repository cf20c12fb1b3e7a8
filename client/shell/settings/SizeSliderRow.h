#pragma once

#include <QWidget>

class QLabel;
class QSlider;

namespace brivane::client {

class WorkbenchLook;

// A labelled slider for a size in pixels, its value shown beside the label as "13px".
class SizeSliderRow : public QWidget
{
    Q_OBJECT
public:
    SizeSliderRow(const WorkbenchLook &look, const QString &labelKey, int minimum, int maximum,
                  QWidget *parent = nullptr);

    // Shows the value without reporting it as an edit.
    void setValue(int value);
    int value() const;
    void render();

    QSlider *slider() const { return m_slider; }
    QLabel *valueLabel() const { return m_value; }

Q_SIGNALS:
    void edited(int value);

private:
    const WorkbenchLook &m_look;
    QString m_labelKey;
    QLabel *m_label;
    QLabel *m_value;
    QSlider *m_slider;
};

} // namespace brivane::client
