#pragma once

#include <QWidget>

namespace brivane::client {

class ThemeStore;

// A small round check mark in the theme's accent colour, put in front of a note.
class CheckMark : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SIZE = 18;

    explicit CheckMark(const ThemeStore &themes, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {SIZE, SIZE}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const ThemeStore &m_themes;
};

} // namespace brivane::client
