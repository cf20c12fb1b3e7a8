#include "terminal/OutputBuffer.h"

#include <algorithm>

namespace brivane::server::terminal {

std::size_t OutputBuffer::append(std::string_view bytes)
{
    const std::size_t taken = std::min(room(), bytes.size());
    m_bytes.append(bytes.substr(0, taken));
    return taken;
}

namespace {

// Where an unfinished UTF-8 sequence at the end of `bytes` begins; bytes.size() when there is none.
std::size_t completePrefixLength(std::string_view bytes)
{
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: its lead byte is further back
        std::size_t length = 1;
        if ((byte & 0xE0) == 0xC0)
            length = 2;
        else if ((byte & 0xF0) == 0xE0)
            length = 3;
        else if ((byte & 0xF8) == 0xF0)
            length = 4;
        return length > back ? size - back : size;
    }
    return size; // not UTF-8 at all: nothing to wait for
}

} // namespace

std::string OutputBuffer::take(Tail tail)
{
    std::string bytes;
    bytes.swap(m_bytes);
    if (tail == Tail::HoldPartial) {
        const std::size_t complete = completePrefixLength(bytes);
        m_bytes.assign(bytes, complete, std::string::npos);
        bytes.resize(complete);
    }
    return bytes;
}

} // namespace brivane::server::terminal
