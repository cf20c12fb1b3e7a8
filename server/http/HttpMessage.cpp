/*
 * Maps methods to their names and reads headers, query parameters and path parameters out of a
 * request. Each lookup scans its list in order and gives the first match. query() parses rawQuery
 * again on every call, so nothing is cached on the request.
 */
#include "HttpMessage.h"

#include "UrlCoding.h"

namespace brivane::server {

std::string_view methodName(HttpMethod method)
{
    switch (method) {
    case HttpMethod::Get:
        return "GET";
    case HttpMethod::Head:
        return "HEAD";
    case HttpMethod::Post:
        return "POST";
    case HttpMethod::Put:
        return "PUT";
    case HttpMethod::Delete:
        return "DELETE";
    case HttpMethod::Patch:
        return "PATCH";
    case HttpMethod::Options:
        return "OPTIONS";
    case HttpMethod::Other:
        return "OTHER";
    }
    // Reached only for a value outside the listed enumerators.
    return "OTHER";
}

const std::string *HttpRequest::header(std::string_view lowerCaseName) const
{
    // Names compare exactly, so a caller must pass a lower-case name to match the lower-cased
    // request headers.
    for (const HttpHeader &header : headers) {
        if (header.name == lowerCaseName)
            return &header.value;
    }
    return nullptr;
}

std::optional<std::string> HttpRequest::query(std::string_view name) const
{
    const NameValueList items = parseQueryString(rawQuery);
    if (const std::string *value = findValue(items, name))
        return *value;
    return std::nullopt;
}

std::optional<std::string> HttpRequest::pathParam(std::string_view name) const
{
    if (const std::string *value = findValue(pathParams, name))
        return *value;
    return std::nullopt;
}

} // namespace brivane::server
