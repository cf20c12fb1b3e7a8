#pragma once

#include <QTextBrowser>

namespace brivane::client {

class RuntimeProfile;

// One stretch of rendered rich text: selectable, without frame or scroll bars, as tall as its text at the
// width it is given, breaking long words anywhere. Its links go through the opener's scheme rule; the view
// itself opens nothing.
class MarkdownText : public QTextBrowser
{
    Q_OBJECT
public:
    MarkdownText(const RuntimeProfile &profile, QWidget *parent = nullptr);

    // The style sheet applies to the HTML given after it.
    void setContent(const QString &styleSheet, const QString &html);
    // Asks for no more width than the longest line needs (a short message in a bubble), instead of all.
    void setShrinkToFit(bool shrink);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int naturalWidth() const;
    void forgetMeasuresOnNewFont() const;

    bool m_shrink = false;
    mutable QFont m_measuredFont;
    mutable int m_naturalWidth = -1;
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
};

} // namespace brivane::client
