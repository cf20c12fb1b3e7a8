/*
 * Moves the dialog's edited values between the language store and the settings store. stored takes
 * a snapshot of the values in force, differsFrom compares a snapshot with both stores, and save
 * writes the values back.
 */
#include "settings/PendingSettings.h"

#include "i18n/LanguageStore.h"
#include "theme/AppSettingsStore.h"

namespace brivane::client {

PendingSettings PendingSettings::stored(const LanguageStore &language, const AppSettingsStore &settings)
{
    const AppSettings &current = settings.state();
    // The aggregate's order must match the member order: language, uiFontSize, terminal family,
    // terminal size, editor size.
    return {language.language(), current.uiFontSize, current.terminalFontFamily, current.terminalFontSize,
            current.editorFontSize};
}

bool PendingSettings::differsFrom(const LanguageStore &language, const AppSettingsStore &settings) const
{
    const AppSettings &current = settings.state();
    return this->language != language.language() || uiFontSize != current.uiFontSize ||
        terminalFontFamily != current.terminalFontFamily || terminalFontSize != current.terminalFontSize ||
        editorFontSize != current.editorFontSize;
}

Result<void> PendingSettings::save(LanguageStore &language, AppSettingsStore &settings) const
{
    // The language is set only when it changed, and setting it has no effect on the returned
    // result.
    if (this->language != language.language())
        language.setLanguage(this->language);
    AppSettingsPatch patch;
    // Every font field goes into the patch, even one that did not change.
    patch.uiFontSize = uiFontSize;
    patch.terminalFontFamily = terminalFontFamily;
    patch.terminalFontSize = terminalFontSize;
    // The editor family is copied from the terminal family, so after a save the two are always
    // equal.
    patch.editorFontFamily = terminalFontFamily;
    patch.editorFontSize = editorFontSize;
    return settings.updateSettings(patch);
}

} // namespace brivane::client
