#pragma once

#include "widgets/Glyph.h"

#include <QWidget>

namespace brivane::client {

// A round avatar with a line icon: sparkles on the accent for the assistant, a person for the user.
class MessageAvatar : public QWidget
{
public:
    MessageAvatar(Glyph glyph, const QColor &fill, const QColor &ink, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_glyph;
    QColor m_fill;
    QColor m_ink;
};

} // namespace brivane::client
