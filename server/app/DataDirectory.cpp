/*
 * Makes sure the data folder exists, creating missing parent folders too, and then opens
 * brivane.db inside it through openSqliteStorage.
 */
#include "DataDirectory.h"

namespace brivane::server {

Expected<std::unique_ptr<Storage>> openDataDirectory(const std::filesystem::path &dataDir)
{
    std::error_code error;
    const bool existed = std::filesystem::exists(dataDir, error);
    if (!existed) {
        std::filesystem::create_directories(dataDir, error);
        if (error)
            return failure(codes::StorageError, "cannot create " + dataDir.string() + ": " + error.message());
        // Only a folder created here is restricted to its owner; an existing one keeps its
        // permissions.
        std::filesystem::permissions(dataDir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    } else if (!std::filesystem::is_directory(dataDir, error)) {
        return failure(codes::StorageError, dataDir.string() + " is not a folder");
    }
    auto storage = openSqliteStorage(dataDir / "brivane.db");
    // A storage failure keeps its code and gets the folder's path in front of its message.
    if (!storage)
        return failure(storage.error().code, dataDir.string() + ": " + storage.error().message);
    return storage;
}

} // namespace brivane::server
