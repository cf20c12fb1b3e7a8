#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivane::server::files {

// The byte layout of SFTP version 3 messages: big-endian integers, strings with a 32-bit length in front,
// and every message framed by its own length.
namespace sftpwire {

// Builds one framed message: the type, then the fields in order.
class MessageBuilder
{
public:
    explicit MessageBuilder(std::uint8_t type, std::size_t expectedBytes = 64);

    MessageBuilder &u32(std::uint32_t value);
    MessageBuilder &u64(std::uint64_t value);
    MessageBuilder &text(std::string_view bytes);

    // The whole message, its length filled in.
    std::string take();

private:
    std::string m_bytes;
};

// Reads the fields of one message's body in order; once a field runs past the end, it and every later
// one read as empty and ok() turns false.
class FieldReader
{
public:
    explicit FieldReader(std::string_view body) : m_rest(body) { }

    std::uint32_t u32();
    std::uint64_t u64();
    std::string_view text();

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_rest.empty(); }

private:
    bool take(std::size_t count, std::string_view &bytes);

    std::string_view m_rest;
    bool m_ok = true;
};

struct Message
{
    std::uint8_t type = 0;
    std::string_view body; // points into the bytes it was cut from
};

// The first whole message at `from` in `bytes`, with `from` moved past it; nothing while more bytes must
// arrive first. An empty frame, or one longer than `largest`, makes `malformed` true: the stream cannot be
// trusted after it.
std::optional<Message> nextMessage(std::string_view bytes, std::size_t &from, std::size_t largest,
                                   bool &malformed);

} // namespace sftpwire

} // namespace brivane::server::files
