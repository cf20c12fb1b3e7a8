/*
 * Encodes and decodes SFTP framing with two helpers for big-endian integers. MessageBuilder writes
 * a placeholder length, the type and each field, and take() patches the length once the size is
 * known. nextMessage cuts whole frames from received bytes, and FieldReader then reads a frame's
 * body field by field, with string_views pointing into the received buffer.
 */
#include "files/SftpWire.h"

namespace brivane::server::files::sftpwire {

namespace {

// Writes the low `bytes` bytes, most significant first: 0x0102 with 4 bytes appends 00 00 01 02.
void appendBigEndian(std::string &into, std::uint64_t value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        into.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Folds each byte in from the left, so at most 8 bytes fit; bytes 00 00 01 02 read as 258.
std::uint64_t readBigEndian(std::string_view bytes)
{
    std::uint64_t value = 0;
    for (const char byte : bytes)
        value = (value << 8) | static_cast<unsigned char>(byte);
    return value;
}

} // namespace

MessageBuilder::MessageBuilder(std::uint8_t type, std::size_t expectedBytes)
{
    // Five more bytes for the length and the type.
    m_bytes.reserve(expectedBytes + 5);
    m_bytes.append(4, '\0'); // the length, filled in by take()
    m_bytes.push_back(static_cast<char>(type));
}

MessageBuilder &MessageBuilder::u32(std::uint32_t value)
{
    appendBigEndian(m_bytes, value, 4);
    return *this;
}

MessageBuilder &MessageBuilder::u64(std::uint64_t value)
{
    appendBigEndian(m_bytes, value, 8);
    return *this;
}

MessageBuilder &MessageBuilder::text(std::string_view bytes)
{
    u32(static_cast<std::uint32_t>(bytes.size()));
    m_bytes.append(bytes);
    return *this;
}

std::string MessageBuilder::take()
{
    // The length covers everything after its own four bytes, type included: an INIT carrying one
    // u32 is 9 bytes and gets length 5. take() moves the bytes out, so a builder is taken once.
    const auto length = static_cast<std::uint32_t>(m_bytes.size() - 4);
    for (int i = 0; i < 4; ++i)
        m_bytes[i] = static_cast<char>((length >> (24 - 8 * i)) & 0xFF);
    return std::move(m_bytes);
}

bool FieldReader::take(std::size_t count, std::string_view &bytes)
{
    // Failure sticks: after one short read every later take fails even when bytes remain.
    if (!m_ok || m_rest.size() < count) {
        m_ok = false;
        bytes = {};
        return false;
    }
    bytes = m_rest.substr(0, count);
    m_rest.remove_prefix(count);
    return true;
}

std::uint32_t FieldReader::u32()
{
    std::string_view bytes;
    return take(4, bytes) ? static_cast<std::uint32_t>(readBigEndian(bytes)) : 0;
}

std::uint64_t FieldReader::u64()
{
    std::string_view bytes;
    return take(8, bytes) ? readBigEndian(bytes) : 0;
}

std::string_view FieldReader::text()
{
    // After an earlier failure u32 gives 0 and take(0) still fails, so the result is empty.
    const std::uint32_t length = u32();
    std::string_view bytes;
    return take(length, bytes) ? bytes : std::string_view();
}

std::optional<Message> nextMessage(std::string_view bytes, std::size_t &from, std::size_t largest,
                                   bool &malformed)
{
    malformed = false;
    if (bytes.size() < from + 4)
        return std::nullopt;
    const std::uint64_t length = readBigEndian(bytes.substr(from, 4));
    // A length of 0 leaves no room for the type byte.
    if (length == 0 || length > largest) {
        malformed = true;
        return std::nullopt;
    }
    // The check above keeps this subtraction from going below zero, and no sum with length is
    // formed.
    if (bytes.size() - from - 4 < length)
        return std::nullopt;
    Message message;
    message.type = static_cast<std::uint8_t>(bytes[from + 4]);
    message.body = bytes.substr(from + 5, length - 1);
    // A frame of length 5 holds the type and a 4-byte body, and moves from forward by 9.
    from += 4 + length;
    return message;
}

} // namespace brivane::server::files::sftpwire
