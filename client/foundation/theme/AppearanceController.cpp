#include "theme/AppearanceController.h"

#include "theme/AppSettingsStore.h"
#include "theme/ApplicationStyle.h"
#include "theme/StyleSheet.h"
#include "theme/ThemeStore.h"

#include <QApplication>
#include <QFont>

namespace brivane::client {

AppearanceController::AppearanceController(QApplication &application, const ThemeStore &themes,
                                           const AppSettingsStore &settings, QObject *parent)
    : QObject(parent)
    , m_application(application)
    , m_themes(themes)
    , m_settings(settings)
{
    // Fusion draws the same on every desktop; the sheet and palette then give it the theme's colours.
    QApplication::setStyle(new ApplicationStyle);
    connect(&themes, &ThemeStore::changed, this, &AppearanceController::apply);
    connect(&settings, &AppSettingsStore::changed, this, &AppearanceController::apply);
    apply();
}

void AppearanceController::apply()
{
    const ThemeColors &colors = m_themes.colors();
    const int uiFontSize = m_settings.state().uiFontSize;

    // Widgets that paint themselves read the palette and the application font; the rest follow the sheet.
    QFont font = QApplication::font();
    font.setPixelSize(uiFontSize);
    QApplication::setFont(font);
    QApplication::setPalette(applicationPalette(colors));

    const QString sheet = applicationStyleSheet(colors, uiFontSize);
    if (m_application.styleSheet() != sheet)
        m_application.setStyleSheet(sheet);
}

} // namespace brivane::client
