#pragma once

#include "profile/BuildSettings.h"

#include <QString>

#include <memory>

class QWidget;

namespace brivane::host {
class HostBridge;
}

namespace brivane::client {

class AccountStore;
class ApiClient;
class AppSettingsStore;
class AppearanceController;
class ChatContextStore;
class ClientCredentialVault;
class CloudVaultSync;
class ConnectionStore;
class FileBrowserStore;
class FileService;
class KeyValueStorage;
class LanguageStore;
class RuntimeProfile;
class ServiceSession;
class ThemeStore;
class UnsavedFilesGuard;

// Everything the client holds for the life of the window, created in start-up order: storage, the
// runtime profile, language, theme and settings, the access token, the API client, the credential
// vault, the account store, the connection store, the assistant's context store and the file browser.
class ClientServices
{
public:
    // Storage in dataDirectory, or the per-user data folder when empty. Without a bridge the client runs
    // outside the desktop host (tests).
    ClientServices(host::HostBridge *bridge, const QString &dataDirectory = {},
                   const BuildSettings &build = BuildSettings::fromBuild());
    ~ClientServices();

    // Credential prompts open as modal dialogs over this window.
    void setPromptParent(QWidget *window);

    KeyValueStorage &storage() { return *m_storage; }
    RuntimeProfile &profile() { return *m_profile; }
    LanguageStore &language() { return *m_language; }
    ThemeStore &themes() { return *m_themes; }
    AppSettingsStore &settings() { return *m_settings; }
    ServiceSession &session() { return *m_session; }
    ApiClient &api() { return *m_api; }
    ClientCredentialVault &vault() { return *m_vault; }
    AccountStore &account() { return *m_account; }
    ConnectionStore &connections() { return *m_connections; }
    CloudVaultSync &vaultSync() { return *m_vaultSync; }
    ChatContextStore &context() { return *m_context; }
    FileService &fileService() { return *m_fileService; }
    FileBrowserStore &files() { return *m_files; }
    // Asks before unsaved file edits go away; watches the prompt parent's closing.
    UnsavedFilesGuard &unsavedFiles() { return *m_unsavedFiles; }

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
    std::unique_ptr<ConnectionStore> m_connections;
    std::unique_ptr<CloudVaultSync> m_vaultSync;
    std::unique_ptr<ChatContextStore> m_context;
    std::unique_ptr<FileService> m_fileService;
    std::unique_ptr<FileBrowserStore> m_files;
    std::unique_ptr<UnsavedFilesGuard> m_unsavedFiles;
};

} // namespace brivane::client
