#pragma once

#include "SqlDatabase.h"

#include <string>
#include <vector>

namespace brivane::server {

// One step of the schema. Versions count up from 1 and a released step never changes: a later change to
// the schema is a new step at the end of schemaMigrations().
struct Migration
{
    int version;
    std::vector<std::string> statements;
};

const std::vector<Migration> &schemaMigrations();

// Brings the database to the newest version, each step in its own transaction. Refuses a database written
// by a newer server.
Expected<void> migrate(Database &database, const std::vector<Migration> &migrations = schemaMigrations());

} // namespace brivane::server
