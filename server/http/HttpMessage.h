#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Plain request and response values. Handlers see only these; the Beast types stay inside the listener.
namespace brivane::server {

enum class HttpMethod { Get, Head, Post, Put, Delete, Patch, Options, Other };

std::string_view methodName(HttpMethod method);

struct HttpHeader
{
    std::string name; // lower case in requests
    std::string value;
};

struct HttpRequest
{
    HttpMethod method = HttpMethod::Get;
    std::string path; // the target without its query, as sent (not percent-decoded)
    std::string rawQuery; // the part after "?", without it
    std::vector<HttpHeader> headers;
    std::string body;
    std::string clientAddress; // the TCP peer's address
    std::vector<std::pair<std::string, std::string>> pathParams; // from "{name}" segments of the route

    const std::string *header(std::string_view lowerCaseName) const;
    // The first value of a query parameter, percent-decoded.
    std::optional<std::string> query(std::string_view name) const;
    std::optional<std::string> pathParam(std::string_view name) const;
};

struct HttpResponse
{
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<HttpHeader> headers;
    // The authenticated user, for the request's log line only.
    std::string userIdForLog;

    HttpResponse &withHeader(std::string name, std::string value)
    {
        headers.push_back({std::move(name), std::move(value)});
        return *this;
    }
};

} // namespace brivane::server
