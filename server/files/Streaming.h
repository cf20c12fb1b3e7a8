#pragma once

#include "core/Expected.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brivane::server::files {

// Where an upload's bytes come from, one piece at a time (a request body as it arrives).
class ChunkReader
{
public:
    virtual ~ChunkReader() = default;
    // Fills at most `capacity` bytes of `buffer`; 0 at the end. A failure ends the upload with it.
    virtual Expected<std::size_t> read(char *buffer, std::size_t capacity) = 0;
};

// Where a download's bytes go (a response body as it is sent).
class ChunkWriter
{
public:
    virtual ~ChunkWriter() = default;
    // Called once, before any bytes: the file's size.
    virtual Expected<void> begin(std::uint64_t size) = 0;
    // A failure (the receiver went away) ends the download with it.
    virtual Expected<void> write(std::string_view bytes) = 0;
};

} // namespace brivane::server::files
