#pragma once

#include <QPixmap>
#include <QWidget>

namespace brivane::client {

class LanguageStore;
class ThemeStore;

// The still, dimmed picture of the workbench shown behind the sign-in screen. It only paints: it takes
// no focus, lets mouse events through, and is hidden from assistive technology. The picture is drawn
// once per size, theme and language and kept.
class LockedPreview : public QWidget
{
    Q_OBJECT
public:
    LockedPreview(const ThemeStore &themes, const LanguageStore &language, QWidget *parent = nullptr);

    // Softened: the picture is slightly blurred, as seen through a frosted backdrop.
    void setSoftened(bool softened);
    bool softened() const { return m_softened; }

    // The picture as it is painted now (for tests and screenshots).
    QImage picture();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void invalidate();
    const QPixmap &cachedPicture();

    const ThemeStore &m_themes;
    const LanguageStore &m_language;
    bool m_softened = false;
    QPixmap m_cache;
};

} // namespace brivane::client
