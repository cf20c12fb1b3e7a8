#pragma once

#include <QObject>

class QApplication;

namespace brivane::client {

class AppSettingsStore;
class ThemeStore;

// Keeps the application's style sheet, palette and interface font in step with the theme and settings
// stores: applies them at construction and again, at once, whenever either store changes.
class AppearanceController : public QObject
{
    Q_OBJECT
public:
    AppearanceController(QApplication &application, const ThemeStore &themes, const AppSettingsStore &settings,
                         QObject *parent = nullptr);

    void apply();

private:
    QApplication &m_application;
    const ThemeStore &m_themes;
    const AppSettingsStore &m_settings;
};

} // namespace brivane::client
