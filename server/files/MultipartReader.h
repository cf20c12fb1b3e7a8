#pragma once

#include "core/Expected.h"
#include "files/Streaming.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brivane::server::files {

// The boundary of a "multipart/form-data; boundary=…" content type; a failure for any other type.
Expected<std::string> multipartBoundary(std::string_view contentType);

// Reads one part of a multipart/form-data body while the body arrives: the part named `partName` is handed
// on as a ChunkReader, every part before it is skipped. Only a small window of the body is held at any time,
// whatever the size of the part.
class MultipartReader : public ChunkReader
{
public:
    MultipartReader(ChunkReader &body, std::string_view boundary, std::string partName);
    MultipartReader(const MultipartReader &) = delete;
    MultipartReader &operator=(const MultipartReader &) = delete;

    // Reads up to the first byte of the part's content. A failure when the body has no such part or is
    // not well formed up to it; nothing of the part has been handed on then.
    Expected<void> open();
    // The part's bytes; 0 once its closing boundary has arrived (what follows it is read and dropped). A
    // body that ends before that boundary is a failure, never a short part.
    Expected<std::size_t> read(char *buffer, std::size_t capacity) override;

    // The part's "filename" parameter; "" when it has none.
    const std::string &fileName() const { return m_fileName; }
    // The part's bytes handed on so far.
    std::uint64_t partBytes() const { return m_partBytes; }

    // At most this much of part headers is read before a part counts as malformed.
    static constexpr std::size_t maxHeaderBytes = 16 * 1024;
    // After the part, at most this much of the rest of the body is read (so the connection can be kept).
    static constexpr std::size_t maxTrailingBytes = 1024 * 1024;

private:
    enum class State { Closed, InPart, Finished, Failed };

    Expected<bool> fill();
    Expected<void> skipPastDelimiter();
    Expected<bool> readPartHeaders();
    void drainTrailer();
    Failure fail(Failure why);
    std::string_view window() const { return std::string_view(m_window).substr(m_start); }

    ChunkReader &m_body;
    std::string m_delimiter; // CRLF "--" boundary
    std::string m_partName;
    std::string m_window;
    std::size_t m_start = 0;
    bool m_bodyEnded = false;
    State m_state = State::Closed;
    Failure m_failure;
    std::string m_fileName;
    std::uint64_t m_partBytes = 0;
};

} // namespace brivane::server::files
