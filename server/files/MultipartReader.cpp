/*
 * Streams one named part out of a multipart/form-data body. multipartBoundary takes the boundary
 * from the Content-Type. MultipartReader holds unread body bytes in m_window, with m_start marking
 * how much of it is consumed, and fill refills it. open goes from delimiter to delimiter and reads
 * each part's headers until the wanted name appears. read then copies bytes up to the next
 * delimiter, and drainTrailer drops what follows. A failure is stored and returned again by every
 * later open or read.
 */
#include "files/MultipartReader.h"

#include "core/Text.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace brivane::server::files {

namespace {

// Each fill grows the window by at most this many bytes, so the window stays near this size plus a
// held delimiter tail.
constexpr std::size_t bodyReadBytes = 128 * 1024;
constexpr std::size_t maxBoundaryBytes = 70;

// A header value such as `form-data; name="file"; filename="a b.txt"`: the first item in lower case, then
// the parameters with their names in lower case and quoted values unquoted.
struct HeaderValue
{
    std::string value;
    std::vector<std::pair<std::string, std::string>> parameters;

    // Returns the first parameter of that name, or null; the pointer lives only as long as this
    // HeaderValue.
    const std::string *parameter(std::string_view name) const
    {
        for (const auto &[key, text] : parameters) {
            if (key == name)
                return &text;
        }
        return nullptr;
    }
};

HeaderValue parseHeaderValue(std::string_view text)
{
    HeaderValue parsed;
    // Without a ';', find gives npos, which is clamped to the size: the whole text becomes the
    // value and no parameters are read. For example `form-data; name="file"; filename="a b.txt"`
    // gives value "form-data" and parameters name=file and filename=a b.txt.
    std::size_t at = std::min(text.find(';'), text.size());
    parsed.value = asciiLower(trimmed(text.substr(0, at)));
    while (at < text.size()) {
        ++at; // the ";"
        const std::size_t nameEnd = std::min(text.find_first_of("=;", at), text.size());
        std::string name = asciiLower(trimmed(text.substr(at, nameEnd - at)));
        at = nameEnd;
        std::string value;
        if (at < text.size() && text[at] == '=') {
            ++at;
            while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
                ++at;
            if (at < text.size() && text[at] == '"') {
                // Inside quotes a backslash takes the next byte literally. An unclosed quote runs
                // to the end of the text. Anything after the closing quote up to the next ';' is
                // skipped.
                for (++at; at < text.size() && text[at] != '"'; ++at) {
                    if (text[at] == '\\' && at + 1 < text.size())
                        ++at;
                    value += text[at];
                }
                at = std::min(text.find(';', at), text.size());
            } else {
                const std::size_t end = std::min(text.find(';', at), text.size());
                value = std::string(trimmed(text.substr(at, end - at)));
                at = end;
            }
        }
        // Empty items such as ";;" are dropped; a name without '=' is kept with an empty value.
        if (!name.empty())
            parsed.parameters.emplace_back(std::move(name), std::move(value));
    }
    return parsed;
}

Failure malformed(std::string why)
{
    return failure(codes::InvalidArgument,
                   "The upload is not a well-formed multipart body: " + std::move(why));
}

} // namespace

Expected<std::string> multipartBoundary(std::string_view contentType)
{
    const HeaderValue type = parseHeaderValue(contentType);
    // The type is compared in lower case, so "Multipart/Form-Data" is accepted too.
    if (type.value != "multipart/form-data")
        return failure(codes::InvalidArgument, "The upload must be sent as multipart/form-data");
    const std::string *boundary = type.parameter("boundary");
    if (!boundary || boundary->empty())
        return failure(codes::InvalidArgument, "The multipart content type has no boundary");
    if (boundary->size() > maxBoundaryBytes || hasControlCharacters(*boundary))
        return failure(codes::InvalidArgument, "The multipart boundary is not valid");
    return *boundary;
}

// The delimiter starts with CRLF, so the line break before a boundary is never handed on as part
// content.
MultipartReader::MultipartReader(ChunkReader &body, std::string_view boundary, std::string partName)
    : m_body(body), m_delimiter("\r\n--" + std::string(boundary)), m_partName(std::move(partName)),
      // The first delimiter may open the body without a line break in front of it.
      m_window("\r\n")
{
}

Failure MultipartReader::fail(Failure why)
{
    m_state = State::Failed;
    m_failure = why;
    return why;
}

// Appends the next bytes of the body to the window, dropping what was consumed; false at the body's end.
Expected<bool> MultipartReader::fill()
{
    if (m_bodyEnded)
        return false;
    // Dropping the consumed prefix before growing keeps the window from holding bytes that were
    // already handed on or skipped.
    m_window.erase(0, m_start);
    m_start = 0;
    const std::size_t before = m_window.size();
    m_window.resize(before + bodyReadBytes);
    auto count = m_body.read(m_window.data() + before, bodyReadBytes);
    // On a read error the window keeps its earlier bytes and only shrinks back. A count larger
    // than asked is clamped.
    const std::size_t got = count ? std::min(*count, bodyReadBytes) : 0;
    m_window.resize(before + got);
    if (!count)
        return count.error();
    // A zero-byte read marks the end of the body, and every later fill returns false without
    // reading.
    if (got == 0)
        m_bodyEnded = true;
    return got > 0;
}

Expected<void> MultipartReader::skipPastDelimiter()
{
    for (;;) {
        const std::size_t at = window().find(m_delimiter);
        if (at != std::string_view::npos) {
            m_start += at + m_delimiter.size();
            return {};
        }
        // The end of the window may be the start of a delimiter: keep it.
        if (window().size() >= m_delimiter.size())
            m_start = m_window.size() - (m_delimiter.size() - 1);
        auto more = fill();
        if (!more)
            return more.error();
        // A body that ends without another delimiter cannot hold the wanted part.
        if (!*more)
            return failure(codes::InvalidArgument, "The upload has no part named \"" + m_partName + "\"");
    }
}

// Reads the rest of the delimiter line and the part's headers. True when this is the wanted part (its
// content starts at the window's start); false for another part. The closing delimiter ends the search.
Expected<bool> MultipartReader::readPartHeaders()
{
    std::size_t headerBytes = 0;
    // Gives the length of the line at the window's start without consuming it; headerBytes adds up
    // the boundary line and every header line against maxHeaderBytes.
    auto nextLine = [&]() -> Expected<std::size_t> {
        for (;;) {
            const std::size_t end = window().find("\r\n");
            if (end != std::string_view::npos) {
                headerBytes += end + 2;
                if (headerBytes > maxHeaderBytes)
                    break;
                return end;
            }
            if (headerBytes + window().size() > maxHeaderBytes)
                break;
            auto more = fill();
            if (!more)
                return more.error();
            if (!*more)
                return malformed("it ends inside a part's headers");
        }
        return malformed("a part's headers are longer than " + std::to_string(maxHeaderBytes) + " bytes");
    };

    // After the boundary: "--" closes the body; otherwise only white space up to the line break.
    while (window().size() < 2) {
        auto more = fill();
        if (!more)
            return more.error();
        if (!*more)
            return malformed("it ends after a boundary");
    }
    // "--" right after a delimiter closes the body, so no part is left to search.
    if (window().starts_with("--"))
        return failure(codes::InvalidArgument, "The upload has no part named \"" + m_partName + "\"");
    auto delimiterLine = nextLine();
    if (!delimiterLine)
        return delimiterLine.error();
    // Only spaces and tabs may follow the boundary on its line.
    if (window().substr(0, *delimiterLine).find_first_not_of(" \t") != std::string_view::npos)
        return malformed("a boundary line holds more than the boundary");
    m_start += *delimiterLine + 2;

    bool wanted = false;
    std::string fileName;
    for (;;) {
        auto length = nextLine();
        if (!length)
            return length.error();
        const std::string_view line = window().substr(0, *length);
        m_start += *length + 2;
        if (line.empty())
            break;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return malformed("a part header has no \":\"");
        // Other headers are ignored; with several Content-Disposition headers the last one
        // decides.
        if (asciiLower(trimmed(line.substr(0, colon))) != "content-disposition")
            continue;
        const HeaderValue disposition = parseHeaderValue(line.substr(colon + 1));
        const std::string *name = disposition.parameter("name");
        wanted = name && *name == m_partName;
        const std::string *file = disposition.parameter("filename");
        fileName = file ? *file : std::string();
    }
    // The file name is kept only for the wanted part, so a skipped part never leaves its name
    // behind.
    if (wanted)
        m_fileName = std::move(fileName);
    return wanted;
}

Expected<void> MultipartReader::open()
{
    if (m_state == State::Failed)
        return m_failure;
    // Once InPart or Finished, open does nothing, so read may call it again safely.
    if (m_state != State::Closed)
        return {};
    // The content of an unwanted part is passed over by the next skipPastDelimiter.
    for (;;) {
        if (auto skipped = skipPastDelimiter(); !skipped)
            return fail(skipped.error());
        auto wanted = readPartHeaders();
        if (!wanted)
            return fail(wanted.error());
        if (*wanted) {
            m_state = State::InPart;
            return {};
        }
    }
}

Expected<std::size_t> MultipartReader::read(char *buffer, std::size_t capacity)
{
    if (m_state == State::Closed) {
        if (auto opened = open(); !opened)
            return opened.error();
    }
    if (m_state == State::Failed)
        return m_failure;
    if (m_state == State::Finished)
        return std::size_t {0};

    std::size_t filled = 0;
    while (filled < capacity) {
        const std::string_view data = window();
        const std::size_t at = data.find(m_delimiter);
        // Without a delimiter in sight, the last bytes may be the start of one: they wait for more.
        const std::size_t safe = at != std::string_view::npos ? at
            : data.size() >= m_delimiter.size()               ? data.size() - (m_delimiter.size() - 1)
                                                              : 0;
        const std::size_t count = std::min(safe, capacity - filled);
        std::memcpy(buffer + filled, data.data(), count);
        filled += count;
        m_start += count;
        m_partBytes += count;
        // The delimiter is reached only when every byte before it fits. When capacity runs out
        // first, the next call finds the delimiter at the window's start.
        if (at != std::string_view::npos && count == at) {
            m_start += m_delimiter.size();
            m_state = State::Finished;
            drainTrailer();
            return filled;
        }
        // A full buffer returns without waiting on the body for more bytes.
        if (filled == capacity)
            break;
        auto more = fill();
        if (!more)
            return fail(more.error());
        // A body that ends inside the part is a failure rather than a short part.
        if (!*more)
            return fail(malformed("it ends before the closing boundary of the \"" + m_partName + "\" part"));
    }
    return filled;
}

// Errors and the end of the body only stop the draining. Bytes counted include what followed the
// delimiter in the window, and reading ends once more than maxTrailingBytes were dropped.
void MultipartReader::drainTrailer()
{
    std::size_t dropped = 0;
    for (;;) {
        dropped += window().size();
        m_window.clear();
        m_start = 0;
        if (m_bodyEnded || dropped > maxTrailingBytes)
            return;
        auto more = fill();
        if (!more || !*more)
            return;
    }
}

} // namespace brivane::server::files
