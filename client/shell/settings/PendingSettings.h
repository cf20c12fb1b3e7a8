#pragma once

#include "Result.h"
#include "theme/AppSettings.h"

#include <QString>

namespace brivane::client {

class AppSettingsStore;
class LanguageStore;

// What the dialog edits before Save: the language and the four font values. The editor's font family is
// not among them: it always follows the terminal's.
struct PendingSettings
{
    QString language;
    int uiFontSize = kUiFontSizeRule.fallback;
    QString terminalFontFamily = kDefaultFontFamily;
    int terminalFontSize = kTerminalFontSizeRule.fallback;
    int editorFontSize = kEditorFontSizeRule.fallback;

    bool operator==(const PendingSettings &) const = default;

    // The values in force in the two stores.
    static PendingSettings stored(const LanguageStore &language, const AppSettingsStore &settings);

    // Unsaved changes: another language than the current one, or a font value the settings store lacks.
    bool differsFrom(const LanguageStore &language, const AppSettingsStore &settings) const;

    // Makes the pending language current when it changed, then stores the font values with the editor
    // taking the terminal's family. The error is the settings store's when it could not write them.
    Result<void> save(LanguageStore &language, AppSettingsStore &settings) const;
};

} // namespace brivane::client
