#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivane::server::files {

// File bytes read as text. Every byte that does not begin a valid UTF-8 character stands for one U+FFFD, so
// that text sent to the client is always valid UTF-8 and lengths are counted the same way on every read.

struct Utf8Character
{
    std::size_t bytes = 1;
    int utf16Units = 1; // 2 for a character outside the Basic Multilingual Plane
    bool valid = true;
};

// The character at the start of `bytes` (not empty); nothing when `bytes` end inside what may still become a
// valid character.
std::optional<Utf8Character> nextCharacter(std::string_view bytes);

// True when the block holds a NUL byte or bytes that are not UTF-8. An unfinished character at the very end
// is allowed when `more` bytes follow the block.
bool looksBinary(std::string_view block, bool more);

// `bytes` as valid UTF-8. With `more`, an unfinished character at the end is left out (it continues in the
// bytes that follow); otherwise each of its bytes becomes U+FFFD. `replaced`, when given, tells whether any
// byte was not UTF-8.
std::string decodedText(std::string_view bytes, bool more, bool *replaced = nullptr);

// Walks a file's bytes as text: skips `offset` UTF-16 code units, then gathers characters up to `limit`
// units. Never splits a character: one that does not fit ends the chunk.
class TextChunkCollector
{
public:
    TextChunkCollector(std::uint64_t offset, std::uint64_t limit) : m_skip(offset), m_room(limit) { }

    // Feeds the next bytes of the file. Returns false once no more bytes are wanted (the chunk is full, or
    // the offset fell inside a character).
    bool feed(std::string_view bytes);
    // The end of the file.
    void finish();

    const std::string &text() const { return m_text; }
    // More text follows the chunk.
    bool truncated() const { return m_full; }
    // The offset pointed between the two halves of a surrogate pair.
    bool offsetInsideCharacter() const { return m_offsetInsideCharacter; }
    // Some byte of the chunk was not UTF-8 and became U+FFFD.
    bool replaced() const { return m_replaced; }

private:
    bool take(const Utf8Character &character, std::string_view bytes);

    std::uint64_t m_skip;
    std::uint64_t m_room;
    std::string m_pending; // the start of a character whose remaining bytes have not arrived yet
    std::string m_text;
    bool m_full = false;
    bool m_offsetInsideCharacter = false;
    bool m_replaced = false;
};

} // namespace brivane::server::files
