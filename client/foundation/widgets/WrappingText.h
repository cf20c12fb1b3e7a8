#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace brivane::client {

// Plain text that wraps at word boundaries and, where a single word is wider than the line (a host-key
// fingerprint, a long path), inside the word, so that nothing is cut off and nothing beside it is pushed
// out of view. Its height follows its width.
class WrappingText : public QWidget
{
    Q_OBJECT
public:
    explicit WrappingText(QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    void setColor(const QColor &color);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QColor m_color;
    QString m_text;
};

} // namespace brivane::client
