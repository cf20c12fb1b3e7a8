#pragma once

#include "http/Authenticator.h"

namespace brivane::server::testing {

// Knows one token, "good-token" (user-1); "broken-store" stands for a check that could not be made.
class OneTokenAuthenticator : public Authenticator
{
public:
    Expected<std::optional<Caller>> authenticate(std::string_view token) const override
    {
        if (token == "broken-store")
            return failure(codes::StorageError, "database is locked");
        if (token == "good-token")
            return std::optional<Caller>(Caller {"user-1", "token-1"});
        return std::optional<Caller>();
    }
};

} // namespace brivane::server::testing
