#pragma once

#include "i18n/MessageTable.h"

#include <QFont>
#include <QObject>
#include <QString>

class QWidget;

namespace brivane::client {

class AppSettingsStore;
class LanguageStore;
class ThemeStore;
struct ThemeColors;

// What every workbench view draws with: the theme's colours, text sizes derived from the interface font
// size, and the message table. One signal when any of the three changes.
class WorkbenchLook : public QObject
{
    Q_OBJECT
public:
    WorkbenchLook(const LanguageStore &language, const ThemeStore &themes, const AppSettingsStore &settings,
                  QObject *parent = nullptr);

    const ThemeColors &colors() const;
    QString t(const QString &key, const MessageParams &params = {}) const;
    QString language() const;
    int uiFontSize() const;
    // The interface size plus a step, never below 10 px.
    int fontSize(int step) const;
    // The application font at fontSize(step).
    QFont font(int step, QFont::Weight weight = QFont::Normal) const;

Q_SIGNALS:
    void changed();

private:
    const LanguageStore &m_language;
    const ThemeStore &m_themes;
    const AppSettingsStore &m_settings;
};

// Sets a widget's own style sheet only when it differs: every new sheet re-polishes the widget and its
// children, and views render on every step of a drag.
void restyle(QWidget *widget, const QString &sheet);

} // namespace brivane::client
