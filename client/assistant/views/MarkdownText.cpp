#include "views/MarkdownText.h"

#include "profile/ExternalLinks.h"

#include <QAbstractTextDocumentLayout>
#include <QResizeEvent>
#include <QTextDocument>
#include <QTextOption>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace brivane::client {

MarkdownText::MarkdownText(const RuntimeProfile &profile, QWidget *parent) : QTextBrowser(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("markdownText"));
    // Mouse wheel belongs to the conversation's scroll area, not this always-fitting text.
    setFocusPolicy(Qt::ClickFocus);
    routeExternalLinks(this, profile);
}

void MarkdownText::setContent(const QString &styleSheet, const QString &html)
{
    document()->setDefaultStyleSheet(styleSheet);
    setHtml(html);
    m_measuredWidth = -1;
    m_naturalWidth = -1;
    updateGeometry();
}

// The caches below hold for one font: the style sheet's font arrives only once the widget is polished.
void MarkdownText::forgetMeasuresOnNewFont() const
{
    if (font() == m_measuredFont)
        return;
    m_measuredFont = font();
    m_measuredWidth = -1;
    m_naturalWidth = -1;
}

int MarkdownText::heightForWidth(int width) const
{
    forgetMeasuresOnNewFont();
    if (width == m_measuredWidth)
        return m_measuredHeight;
    QTextDocument *doc = document();
    const qreal shown = doc->textWidth();
    doc->setTextWidth(qMax(1, width));
    m_measuredHeight = int(std::ceil(doc->size().height()));
    m_measuredWidth = width;
    // A shown text goes back to its own width; one not shown yet keeps the measured width, which is the
    // width it will be shown at, so that it is not laid out (and its text shaped) twice.
    if (isVisible() && shown > 0 && shown != doc->textWidth())
        doc->setTextWidth(shown);
    return m_measuredHeight;
}

void MarkdownText::setShrinkToFit(bool shrink)
{
    m_shrink = shrink;
    updateGeometry();
}

int MarkdownText::naturalWidth() const
{
    forgetMeasuresOnNewFont();
    if (m_naturalWidth < 0) {
        // Laid out on a copy: the shown document keeps the width the view gave it.
        const std::unique_ptr<QTextDocument> copy(document()->clone());
        copy->setDefaultFont(font());
        QTextOption option = copy->defaultTextOption();
        option.setWrapMode(QTextOption::NoWrap);
        copy->setDefaultTextOption(option);
        copy->setTextWidth(-1);
        m_naturalWidth = int(std::ceil(copy->size().width())) + 1;
    }
    return m_naturalWidth;
}

QSize MarkdownText::sizeHint() const
{
    const int width = m_shrink ? naturalWidth() : qMax(this->width(), 120);
    return {width, heightForWidth(width)};
}

QSize MarkdownText::minimumSizeHint() const
{
    return {40, 0};
}

void MarkdownText::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

void MarkdownText::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

} // namespace brivane::client

namespace brivane::client {

// A new font (the style sheet's, once polished) lays the text out anew.
void MarkdownText::changeEvent(QEvent *event)
{
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_measuredWidth = -1;
        m_naturalWidth = -1;
        updateGeometry();
    }
}

} // namespace brivane::client
