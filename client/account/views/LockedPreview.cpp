/*
 * Keeps one pixmap of the painted preview at the widget's device-pixel size and blits it on every
 * paint. A change in the theme store or the language store, a resize, or a change of the softened
 * flag drops the pixmap. The next paint or picture() call then redraws it through
 * paintLockedPreview, blurred by soften when the flag is set.
 */
#include "views/LockedPreview.h"

#include "i18n/LanguageStore.h"
#include "theme/ThemeStore.h"
#include "views/AccountViewsAccessibility.h"
#include "views/LockedPreviewPainter.h"

#include <QPainter>

#include <cmath>

namespace brivane::client {

namespace {

// Down-scaling with area averaging and scaling back up with bilinear filtering gives a soft blur that
// costs one pass per redraw of the picture, not per paint.
constexpr qreal SOFTEN_FACTOR = 3.0;

QPixmap soften(const QPixmap &source)
{
    const QSize full = source.size();
    // For a 900×600 pixmap the reduced copy is 300×200; max(1, …) keeps a tiny source from scaling
    // to zero.
    const QSize reduced(std::max(1, int(std::lround(full.width() / SOFTEN_FACTOR))),
                        std::max(1, int(std::lround(full.height() / SOFTEN_FACTOR))));
    const QImage small = source.toImage().scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap result = QPixmap::fromImage(small.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    result.setDevicePixelRatio(source.devicePixelRatio());
    return result;
}

} // namespace

LockedPreview::LockedPreview(const ThemeStore &themes, const LanguageStore &language, QWidget *parent)
    : QWidget(parent)
    , m_themes(themes)
    , m_language(language)
{
    installAccountViewsAccessibility();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The cached picture covers every pixel, so Qt can skip erasing the background before each
    // paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    connect(&themes, &ThemeStore::changed, this, &LockedPreview::invalidate);
    connect(&language, &LanguageStore::changed, this, &LockedPreview::invalidate);
}

void LockedPreview::setSoftened(bool softened)
{
    if (m_softened == softened)
        return;
    m_softened = softened;
    invalidate();
}

QImage LockedPreview::picture()
{
    return cachedPicture().toImage();
}

void LockedPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, cachedPicture());
}

void LockedPreview::resizeEvent(QResizeEvent *event)
{
    invalidate();
    QWidget::resizeEvent(event);
}

void LockedPreview::invalidate()
{
    m_cache = QPixmap();
    update();
}

const QPixmap &LockedPreview::cachedPicture()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    // A cache is reused only while its device-pixel size matches, so a change of pixel ratio alone
    // also forces a redraw.
    if (!m_cache.isNull() && m_cache.size() == pixels)
        return m_cache;

    // A zero-sized widget still gets a 1×1 pixmap so the painter has a valid device.
    QPixmap picture(pixels.expandedTo(QSize(1, 1)));
    picture.setDevicePixelRatio(ratio);
    {
        // The enclosing block ends the painter before the pixmap is softened or stored in the
        // cache.
        const LockedPreviewTexts texts{
            m_language.t(QStringLiteral("lockedPreviewServerProduction")),
            m_language.t(QStringLiteral("lockedPreviewServerEuNode")),
            m_language.t(QStringLiteral("lockedPreviewServerAudit")),
            m_language.t(QStringLiteral("lockedPreviewSshSession")),
            m_language.t(QStringLiteral("openOpsCenter")),
        };
        QPainter painter(&picture);
        // Painting uses the logical size(); the pixmap's device pixel ratio scales the drawing up
        // to its full pixel count.
        paintLockedPreview(painter, size(), m_themes.colors(), texts, font());
    }
    m_cache = m_softened ? soften(picture) : picture;
    return m_cache;
}

} // namespace brivane::client
