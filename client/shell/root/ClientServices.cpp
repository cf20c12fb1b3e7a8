/*
 * Builds and owns every long-lived client service in dependency order, each taking references to
 * those made before it, and tears them down in the reverse order with the logout guard unhooked
 * first. The language store is also published as the process-wide current one.
 */
#include "root/ClientServices.h"

#include "api/ApiClient.h"
#include "api/ServiceSession.h"
#include "browser/FileBrowserStore.h"
#include "context/ChatContextStore.h"
#include "i18n/LanguageStore.h"
#include "net/OriginAllowList.h"
#include "profile/RuntimeProfile.h"
#include "service/FileService.h"
#include "session/AccountStore.h"
#include "store/ConnectionStore.h"
#include "store/CredentialPrompt.h"
#include "storage/MemoryKeyValueStorage.h"
#include "storage/SqliteKeyValueStorage.h"
#include "theme/AppSettingsStore.h"
#include "theme/AppearanceController.h"
#include "theme/ThemeStore.h"
#include "vault/ClientCredentialVault.h"
#include "vaultsync/CloudVaultSync.h"
#include "views/UnsavedFilesGuard.h"

#include <QApplication>
#include <QDir>

namespace brivane::client {
namespace {

std::unique_ptr<KeyValueStorage> openStorage(const QString &dataDirectory)
{
    // An empty directory picks the default data folder; the database file is always client.sqlite
    // inside it.
    const QString folder = dataDirectory.isEmpty() ? defaultClientDataDirectory() : dataDirectory;
    auto opened = SqliteKeyValueStorage::open(QDir(folder).filePath(QStringLiteral("client.sqlite")));
    if (opened)
        return std::move(opened).value();
    // Nothing can be kept for the next start, but the app still works for this one.
    qWarning().noquote() << "[storage] settings will not be kept:" << opened.error();
    return std::make_unique<MemoryKeyValueStorage>();
}

} // namespace

ClientServices::ClientServices(host::HostBridge *bridge, const QString &dataDirectory, const BuildSettings &build)
{
    m_storage = openStorage(dataDirectory);
    m_profile = std::make_unique<RuntimeProfile>(build, *m_storage, bridge);
    m_language = std::make_unique<LanguageStore>(*m_storage, m_profile->isInternationalEdition());
    LanguageStore::setCurrent(m_language.get());
    m_themes = std::make_unique<ThemeStore>(*m_storage);
    m_settings = std::make_unique<AppSettingsStore>(*m_storage);
    // The appearance controller is made only under a QApplication, so a non-widget application
    // instance leaves it null.
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        m_appearance = std::make_unique<AppearanceController>(*application, *m_themes, *m_settings);
    m_session = std::make_unique<ServiceSession>(bridge, *m_storage);
    // The base URL is read from the profile on each call rather than fixed now; the raw profile
    // pointer stays valid because the profile outlives the API client.
    m_api = std::make_unique<ApiClient>([profile = m_profile.get()] { return profile->serviceBaseUrl(); },
                                        OriginAllowList::fromSettings(build), *m_session);
    m_vault = std::make_unique<ClientCredentialVault>(bridge);
    m_account = std::make_unique<AccountStore>(*m_api, *m_profile, *m_storage, *m_language);
    m_connections = std::make_unique<ConnectionStore>(*m_api, *m_profile, *m_storage, *m_vault, *m_language);
    m_vaultSync = std::make_unique<CloudVaultSync>(*m_api, *m_storage, *m_vault, *m_language);
    m_vaultSync->attachTo(*m_connections);
    m_context = std::make_unique<ChatContextStore>(&m_api->signOutReset());
    m_fileService = std::make_unique<FileService>(*m_api);
    m_files = std::make_unique<FileBrowserStore>(*m_fileService, *m_storage, &m_api->signOutReset());
    const auto followUser = [files = m_files.get(), account = m_account.get()] {
        if (const auto &user = account->state().user)
            files->setSignedInUser(user->id());
    };
    // Connected with the file store as context, so the connection ends when that store is
    // destroyed.
    QObject::connect(m_account.get(), &AccountStore::changed, m_files.get(), followUser);
    // Called once now for a user already present when the services start; with no user nothing is
    // set.
    followUser();
    m_unsavedFiles = std::make_unique<UnsavedFilesGuard>(*m_files, *m_language, FilePrompts::messageBoxes(*m_language));
    // The guard lambda holds a raw pointer, which is why the destructor clears it before the guard
    // goes.
    m_account->setLogoutGuard([guard = m_unsavedFiles.get()] { return guard->confirmLeave(); });
}

void ClientServices::setPromptParent(QWidget *window)
{
    // Each call makes a new prompt dialog parented to the given window; a null window also leaves
    // the unsaved-files guard watching nothing.
    m_connections->setCredentialPrompt(std::make_shared<CredentialPromptDialog>(*m_language, window));
    m_unsavedFiles->watchWindow(window ? window->window() : nullptr);
}

ClientServices::~ClientServices()
{
    m_account->setLogoutGuard({});
    m_unsavedFiles.reset();
    m_files.reset();
    m_fileService.reset();
    m_context.reset();
    m_vaultSync.reset();
    m_connections.reset();
    m_account.reset();
    m_api.reset();
    m_appearance.reset();
    // Cleared only if the current language store is still this one, so another set in the meantime
    // is kept.
    if (LanguageStore::current() == m_language.get())
        LanguageStore::setCurrent(nullptr);
}

} // namespace brivane::client
