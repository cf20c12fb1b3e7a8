#pragma once

#include <QList>
#include <QWidget>

class QGridLayout;
class QLabel;

namespace brivane::client {

struct PendingSettings;
class SizeSliderRow;
class ThemeCard;
class ThemeStore;
class WorkbenchLook;

// The interface font size (pending) and the theme picker (applied at once, never pending).
class AppearancePage : public QWidget
{
    Q_OBJECT
public:
    AppearancePage(const WorkbenchLook &look, PendingSettings &pending, ThemeStore &themes,
                   QWidget *parent = nullptr);

    void render();
    // One theme per row instead of two.
    void setCompact(bool compact);

    SizeSliderRow *uiFontSize() const { return m_uiFontSize; }
    const QList<ThemeCard *> &themeCards() const { return m_cards; }

Q_SIGNALS:
    void edited();

private:
    void placeCards();

    const WorkbenchLook &m_look;
    PendingSettings &m_pending;
    ThemeStore &m_themes;
    bool m_compact = false;
    QLabel *m_heading;
    SizeSliderRow *m_uiFontSize;
    QGridLayout *m_grid;
    QList<ThemeCard *> m_cards;
};

} // namespace brivane::client
