#pragma once

#include "HttpMessage.h"
#include "core/Expected.h"

#include <nlohmann/json_fwd.hpp>
#include <string_view>

// Every JSON answer of the API is the envelope {"code", "info", "data"}: code "0000" and the payload on
// success, another code, a readable info and null data otherwise.
//
// HTTP status: failures a person should read (a wrong password, a record that does not exist, a limit) are
// answered with 200, because the client reads the body of 2xx answers only; a request the server cannot take
// at all answers with its HTTP status (400 malformed, 401 token refused, 404/405 no such route, 413 too
// large, 500 internal) and still carries the envelope. codes::NotFound is a missing record (200); a missing
// route is answered by the router itself with 404.
namespace brivane::server {

inline constexpr const char *SuccessCode = "0000";

HttpResponse envelopeOk(const nlohmann::json &data);
HttpResponse envelopeError(int httpStatus, std::string_view code, std::string_view info);
// The envelope of a Failure, with the HTTP status its code calls for.
HttpResponse failureResponse(const Failure &failure);
int httpStatusForCode(std::string_view code);

HttpResponse jsonResponse(int httpStatus, const nlohmann::json &body);

} // namespace brivane::server
