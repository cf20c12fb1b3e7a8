/*
 * Gathers the language, theme and settings stores behind one object and relays each store's
 * changed signal as its own changed, so views connect once.
 */
#include "widgets/WorkbenchLook.h"

#include "i18n/LanguageStore.h"
#include "theme/AppSettingsStore.h"
#include "theme/StyleSheet.h"
#include "theme/ThemeStore.h"

#include <QApplication>
#include <QWidget>

namespace brivane::client {

WorkbenchLook::WorkbenchLook(const LanguageStore &language, const ThemeStore &themes,
                             const AppSettingsStore &settings, QObject *parent)
    : QObject(parent), m_language(language), m_themes(themes), m_settings(settings)
{
    // Signal-to-signal connections forward each change without a handler.
    connect(&language, &LanguageStore::changed, this, &WorkbenchLook::changed);
    connect(&themes, &ThemeStore::changed, this, &WorkbenchLook::changed);
    connect(&settings, &AppSettingsStore::changed, this, &WorkbenchLook::changed);
}

const ThemeColors &WorkbenchLook::colors() const
{
    return m_themes.colors();
}

QString WorkbenchLook::t(const QString &key, const MessageParams &params) const
{
    return m_language.t(key, params);
}

QString WorkbenchLook::language() const
{
    return m_language.language();
}

int WorkbenchLook::uiFontSize() const
{
    return m_settings.state().uiFontSize;
}

int WorkbenchLook::fontSize(int step) const
{
    return derivedFontSize(uiFontSize(), step);
}

QFont WorkbenchLook::font(int step, QFont::Weight weight) const
{
    // Starts from the application font to keep its family, then sets a pixel size, so text tracks
    // the interface size in pixels rather than points.
    QFont font = QApplication::font();
    font.setPixelSize(fontSize(step));
    font.setWeight(weight);
    return font;
}

void restyle(QWidget *widget, const QString &sheet)
{
    // An identical sheet returns without touching the widget.
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

} // namespace brivane::client
