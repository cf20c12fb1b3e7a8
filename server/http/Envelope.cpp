/*
 * Builds JSON responses in one envelope of code, info and data, and maps a failure's code to its
 * HTTP status and message.
 */
#include "Envelope.h"

#include "core/Log.h"

#include <nlohmann/json.hpp>

namespace brivane::server {

HttpResponse jsonResponse(int httpStatus, const nlohmann::json &body)
{
    HttpResponse response;
    response.status = httpStatus;
    response.contentType = "application/json; charset=utf-8";
    // Invalid UTF-8 from a client must not turn into an exception here.
    response.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    response.withHeader("Cache-Control", "no-store");
    return response;
}

HttpResponse envelopeOk(const nlohmann::json &data)
{
    return jsonResponse(200, {{"code", SuccessCode}, {"info", "OK"}, {"data", data}});
}

HttpResponse envelopeError(int httpStatus, std::string_view code, std::string_view info)
{
    return jsonResponse(httpStatus, {{"code", code}, {"info", info}, {"data", nullptr}});
}

int httpStatusForCode(std::string_view code)
{
    if (code == codes::InvalidJson || code == codes::InvalidArgument)
        return 400;
    if (code == codes::Unauthorized)
        return 401;
    if (code == codes::PayloadTooLarge)
        return 413;
    if (code == codes::StorageError || code == codes::InternalError)
        return 500;
    // Any other code, such as NotFound, answers 200; the failure is carried in the envelope's
    // code.
    return 200;
}

HttpResponse failureResponse(const Failure &failure)
{
    const int status = httpStatusForCode(failure.code);
    // Only StorageError and InternalError reach this branch, since they alone map to 500.
    if (status >= 500) {
        // The details (a database message, say) go to the log, not to the caller.
        log::error("internal_failure", {{"code", failure.code}, {"message", failure.message}});
        return envelopeError(status, failure.code, "Internal server error");
    }
    return envelopeError(status, failure.code, failure.message);
}

} // namespace brivane::server
