#pragma once

#include <QWidget>

class QPushButton;

namespace brivane::client {

class WrappingText;

class WorkbenchLook;

// A line of text above the host list with a "✕" that dismisses it: an error in red, or a notice.
class NoticeLine : public QWidget
{
    Q_OBJECT
public:
    enum class Tone { Error, Info };

    NoticeLine(const WorkbenchLook &look, Tone tone, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    QPushButton *dismissButton() const { return m_dismiss; }

Q_SIGNALS:
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render();

    const WorkbenchLook &m_look;
    Tone m_tone;
    WrappingText *m_text;
    QPushButton *m_dismiss;
};

} // namespace brivane::client
