#pragma once

#include "store/Storage.h"

#include <filesystem>
#include <memory>

namespace brivane::server {

// Creates the data folder (readable by its owner only) when it does not exist and opens its database,
// "brivane.db".
Expected<std::unique_ptr<Storage>> openDataDirectory(const std::filesystem::path &dataDir);

} // namespace brivane::server
