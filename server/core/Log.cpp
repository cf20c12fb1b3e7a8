/*
 * Formats log events as key=value lines and writes them to standard error. write() puts the time
 * stamp and level in front, and formatFields() adds event= and then each field in the order given.
 * appendValue() leaves a value bare unless it needs quotes, and escapes inside the quotes. Keys
 * are appended exactly as the caller passes them.
 */
#include "Log.h"

#include "Time.h"

#include <cstdio>
#include <mutex>

namespace brivane::server::log {

namespace {

bool needsQuotes(std::string_view value)
{
    // An empty value is quoted, so the line shows key="" instead of a bare key=.
    if (value.empty())
        return true;
    for (unsigned char c : value) {
        if (c <= 0x20 || c == '"' || c == '=' || c == '\\' || c == 0x7f)
            return true;
    }
    return false;
}

// Values come from the network (paths, addresses); escaping keeps every event on its own line.
void appendValue(std::string &line, std::string_view value)
{
    if (!needsQuotes(value)) {
        line += value;
        return;
    }
    line += '"';
    // Example: the value a"b with a newline after it is written as "a\"b\n", which keeps the event
    // on one line.
    for (unsigned char c : value) {
        switch (c) {
        case '"':
            line += "\\\"";
            break;
        case '\\':
            line += "\\\\";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        case '\t':
            line += "\\t";
            break;
        // Other control bytes become \xNN (byte 0x01 gives \x01); bytes 0x80 and above are copied
        // unchanged.
        default:
            if (c < 0x20 || c == 0x7f) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
                line += escaped;
            } else {
                line += static_cast<char>(c);
            }
        }
    }
    line += '"';
}

const char *levelName(Level level)
{
    switch (level) {
    case Level::Info:
        return "info";
    case Level::Warning:
        return "warn";
    case Level::Error:
        return "error";
    }
    // Reached only by a value outside the three named levels.
    return "info";
}

std::mutex &outputMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

std::string formatFields(std::string_view event, std::initializer_list<Field> fields)
{
    std::string line = "event=";
    appendValue(line, event);
    for (const auto &[key, value] : fields) {
        line += ' ';
        line += key;
        line += '=';
        appendValue(line, value);
    }
    return line;
}

void write(Level level, std::string_view event, std::initializer_list<Field> fields)
{
    // The whole line is built before the lock is taken, so only the single fwrite and the flush
    // are serialised; writing each line in one call keeps lines from different threads from
    // mixing.
    std::string line = "ts=" + isoTimeFromMicros(nowMicros()) + " level=" + levelName(level) + ' ' +
        formatFields(event, fields) + '\n';
    std::lock_guard lock(outputMutex());
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace brivane::server::log
