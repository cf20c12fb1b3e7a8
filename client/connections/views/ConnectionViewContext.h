#pragma once

namespace brivane::client {

class AppSettingsStore;
class ClientCredentialVault;
class ConnectionStore;
class LanguageStore;
class ThemeStore;

// What the connection views (editor, host inventory, config import) work with. Everything outlives them.
struct ConnectionViewContext
{
    ConnectionStore &store;
    ClientCredentialVault &vault;
    LanguageStore &language;
    ThemeStore &themes;
    AppSettingsStore &settings;
};

} // namespace brivane::client
