/*
 * Keeps the current theme in memory and mirrors the choice into KeyValueStorage under
 * kThemeStorageKey.
 */
#include "theme/ThemeStore.h"

#include "storage/KeyValueStorage.h"

namespace brivane::client {

namespace {

const ThemeDefinition &startTheme(const KeyValueStorage &storage)
{
    const std::optional<QString> stored = storage.get(kThemeStorageKey);
    if (stored) {
        if (const ThemeDefinition *theme = findTheme(*stored))
            return *theme;
    }
    // A missing key and a stored name that matches no palette both fall back to the default. The
    // default is one of the four palettes, so this dereference holds.
    return *findTheme(kDefaultThemeName);
}

} // namespace

ThemeStore::ThemeStore(KeyValueStorage &storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
{
    const ThemeDefinition &theme = startTheme(m_storage);
    m_state = State{theme.name, theme.colors};
}

bool ThemeStore::setTheme(const QString &name)
{
    const ThemeDefinition *theme = findTheme(name);
    if (!theme)
        return false;
    (void)m_storage.set(kThemeStorageKey, theme->name);
    // The name was already stored above, so it is written even when unchanged. changed() is
    // emitted only on a real switch.
    if (theme->name == m_state.currentTheme)
        return true;
    m_state = State{theme->name, theme->colors};
    emit changed();
    return true;
}

} // namespace brivane::client
