#pragma once

#include <QString>

#include <memory>

namespace brivane::host {
class HostBridge;
}

namespace brivane::client {

class AccountStore;
class ApiClient;
class AppSettingsStore;
class AppearanceController;
class ClientCredentialVault;
class KeyValueStorage;
class LanguageStore;
class RuntimeProfile;
class ServiceSession;
class ThemeStore;

// Everything the client holds for the life of the window, created in start-up order: storage, the
// runtime profile, language, theme and settings, the access token, the API client, the credential
// vault and the account store.
class ClientServices
{
public:
    // Storage in dataDirectory, or the per-user data folder when empty. Without a bridge the client runs
    // outside the desktop host (tests).
    explicit ClientServices(host::HostBridge *bridge, const QString &dataDirectory = {});
    ~ClientServices();

    KeyValueStorage &storage() { return *m_storage; }
    RuntimeProfile &profile() { return *m_profile; }
    LanguageStore &language() { return *m_language; }
    ThemeStore &themes() { return *m_themes; }
    AppSettingsStore &settings() { return *m_settings; }
    ServiceSession &session() { return *m_session; }
    ApiClient &api() { return *m_api; }
    ClientCredentialVault &vault() { return *m_vault; }
    AccountStore &account() { return *m_account; }

private:
    std::unique_ptr<KeyValueStorage> m_storage;
    std::unique_ptr<RuntimeProfile> m_profile;
    std::unique_ptr<LanguageStore> m_language;
    std::unique_ptr<ThemeStore> m_themes;
    std::unique_ptr<AppSettingsStore> m_settings;
    std::unique_ptr<AppearanceController> m_appearance;
    std::unique_ptr<ServiceSession> m_session;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<ClientCredentialVault> m_vault;
    std::unique_ptr<AccountStore> m_account;
};

} // namespace brivane::client
