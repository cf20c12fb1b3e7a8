#pragma once

#include "ConnectionRoutes.h"
#include "http/HttpMessage.h"

#include <nlohmann/json.hpp>

// Pieces shared by the record routes and the link routes.
namespace brivane::server {

Failure connectionNotFound();

// The `connectionId` query parameter; a failure when it is missing or empty.
Expected<std::string> connectionIdParameter(const HttpRequest &request);

// The caller's record named by the request's `connectionId`, or the failure to answer.
Expected<ConnectionRecord> ownedConnection(ConnectionStore &records, const HttpRequest &request,
                                           const std::string &userId);

// The record with its link's status now.
nlohmann::json liveConnectionJson(ssh::LinkRegistry &links, const ConnectionRecord &record);

} // namespace brivane::server
