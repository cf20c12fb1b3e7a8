#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// Structured log lines on standard error, one event per line in key=value form:
//   ts=2026-05-27T09:24:18.123Z level=info event=http_request method=GET path=/health status=200
// Callers pass only what may be read by anyone with access to the log: never a password, private key, token,
// request body or query string.
namespace brivane::server::log {

using Field = std::pair<std::string_view, std::string>;

enum class Level { Info, Warning, Error };

void write(Level level, std::string_view event, std::initializer_list<Field> fields);

inline void info(std::string_view event, std::initializer_list<Field> fields = {})
{
    write(Level::Info, event, fields);
}
inline void warn(std::string_view event, std::initializer_list<Field> fields = {})
{
    write(Level::Warning, event, fields);
}
inline void error(std::string_view event, std::initializer_list<Field> fields = {})
{
    write(Level::Error, event, fields);
}

// The line write() would print, without the time stamp and level; for tests of the quoting.
std::string formatFields(std::string_view event, std::initializer_list<Field> fields);

} // namespace brivane::server::log
