#pragma once

#include "SqlDatabase.h"

#include <filesystem>
#include <memory>

namespace brivane::server {

// Opens (creating when needed) the SQLite file: WAL journal, a busy time-out, foreign keys on. Connections
// are pooled so that readers on different threads do not wait for each other.
Expected<std::unique_ptr<Database>> openSqliteDatabase(const std::filesystem::path &file);

} // namespace brivane::server
