/*
 * Creates an account from the command line. It opens the data directory, reads the password, and
 * builds the same account services the server uses. It then creates the account and records the
 * signup in the audit log. Any failure prints one message to standard error and gives exit code 1.
 */
#include "UserAddCommand.h"

#include "DataDirectory.h"
#include "PasswordInput.h"
#include "audit/AuditLog.h"
#include "auth/Accounts.h"

#include <iostream>

namespace brivane::server {

int runUserAdd(const ServeOptions &serve, const UserAddOptions &options)
{
    auto storage = openDataDirectory(serve.dataDir);
    if (!storage) {
        std::cerr << "brivane-server: " << storage.error().message << "\n";
        return 1;
    }
    // The data directory is opened first, so a bad directory fails before anyone types a password.
    auto password = readNewPassword();
    if (!password) {
        std::cerr << "brivane-server: " << password.error().message << "\n";
        return 1;
    }

    AccessTokens tokens((*storage)->tokens());
    LoginThrottle throttle;
    AuditLog auditLog((*storage)->audit());
    Accounts accounts((*storage)->users(), tokens, throttle, auditLog);
    auto user = accounts.createAccount(options.email, options.displayName, *password);
    if (!user) {
        std::cerr << "brivane-server: " << user.error().message << "\n";
        return 1;
    }
    auditLog.record(
        {audit::Signup, audit::Success, user->id, {}, {}, "account created from the command line"});
    std::cout << "created account " << user->email << " (id " << user->id << ")\n";
    return 0;
}

} // namespace brivane::server
