#pragma once

#include "Accounts.h"
#include "PasswordWork.h"
#include "http/Router.h"

namespace brivane::server {

// POST /api/v1/auth/login, GET /api/v1/auth/me, POST /api/v1/auth/logout, POST /api/v1/auth/google.
// Passwords are checked on `passwordWork`.
void addAuthRoutes(Router &router, Accounts &accounts, PasswordWork &passwordWork);

} // namespace brivane::server
