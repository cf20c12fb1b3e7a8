/*
 * Reads file bytes as UTF-8 one character at a time. nextCharacter is the only decoder, and
 * looksBinary, decodedText and TextChunkCollector each walk their bytes by calling it at the
 * current position. All three treat nothing from it as an unfinished character at the end.
 * TextChunkCollector keeps state across calls: unfinished trailing bytes wait in m_pending and are
 * joined to the next feed. finish must come after the last feed so that those bytes become U+FFFD.
 * Skipping and room are both counted in UTF-16 units through take.
 */
#include "files/Utf8Text.h"

namespace brivane::server::files {

namespace {

// U+FFFD in UTF-8, three bytes long, so each replaced byte adds two bytes to the text.
constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

bool inRange(unsigned char c, unsigned char low, unsigned char high)
{
    return c >= low && c <= high;
}

} // namespace

std::optional<Utf8Character> nextCharacter(std::string_view bytes)
{
    // Reading bytes[0] is why `bytes` must not be empty.
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80)
        return Utf8Character {1, 1, true};

    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    // Lead bytes 0xC0 and 0xC1 would only start overlong forms; they, continuation bytes and 0xF5
    // to 0xFF all fall to the invalid branch below.
    if (inRange(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (inRange(lead, 0xE0, 0xEF)) {
        length = 3;
        if (lead == 0xE0)
            secondLow = 0xA0; // no overlong forms
        if (lead == 0xED)
            secondHigh = 0x9F; // no surrogates
    } else if (inRange(lead, 0xF0, 0xF4)) {
        length = 4;
        if (lead == 0xF0)
            secondLow = 0x90;
        if (lead == 0xF4)
            secondHigh = 0x8F; // nothing above U+10FFFF
    } else {
        return Utf8Character {1, 1, false};
    }

    for (std::size_t i = 1; i < length; ++i) {
        // Every byte so far fits but the character is cut off, e.g. "\xE2\x82" alone, so the
        // caller may wait for more bytes.
        if (i >= bytes.size())
            return std::nullopt;
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool fits = i == 1 ? inRange(c, secondLow, secondHigh) : inRange(c, 0x80, 0xBF);
        // Only the lead byte is used up: for E2 41 the result is U+FFFD, then 'A' is read anew.
        if (!fits)
            return Utf8Character {1, 1, false};
    }
    // Four-byte characters lie above U+FFFF, so they take a surrogate pair in UTF-16.
    return Utf8Character {length, length == 4 ? 2 : 1, true};
}

bool looksBinary(std::string_view block, bool more)
{
    std::size_t at = 0;
    while (at < block.size()) {
        if (block[at] == '\0')
            return true;
        const auto character = nextCharacter(block.substr(at));
        // A cut-off character at the block's end counts as binary only when no more bytes follow.
        if (!character)
            return !more;
        if (!character->valid)
            return true;
        at += character->bytes;
    }
    return false;
}

std::string decodedText(std::string_view bytes, bool more, bool *replaced)
{
    bool anyReplaced = false;
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto character = nextCharacter(bytes.substr(at));
        if (!character) {
            if (more)
                break;
            for (; at < bytes.size(); ++at)
                text += replacementCharacter;
            anyReplaced = true;
            break;
        }
        if (character->valid) {
            text.append(bytes.substr(at, character->bytes));
        } else {
            text += replacementCharacter;
            anyReplaced = true;
        }
        at += character->bytes;
    }
    if (replaced)
        *replaced = anyReplaced;
    return text;
}

bool TextChunkCollector::take(const Utf8Character &character, std::string_view bytes)
{
    if (m_skip > 0) {
        // A skip smaller than the character's units only happens with 1 left before a four-byte
        // character, landing between its surrogate halves.
        if (m_skip < static_cast<std::uint64_t>(character.utf16Units)) {
            m_offsetInsideCharacter = true;
            return false;
        }
        m_skip -= character.utf16Units;
        return true;
    }
    // The character is never split: the chunk ends here and truncated() reports that more text
    // follows.
    if (m_room < static_cast<std::uint64_t>(character.utf16Units)) {
        m_full = true;
        return false;
    }
    m_room -= character.utf16Units;
    if (character.valid) {
        m_text.append(bytes.substr(0, character.bytes));
    } else {
        m_text += replacementCharacter;
        m_replaced = true;
    }
    return true;
}

bool TextChunkCollector::feed(std::string_view bytes)
{
    if (m_full || m_offsetInsideCharacter)
        return false;
    // The joined copy keeps `bytes` pointing at live memory for the whole loop.
    std::string joined;
    if (!m_pending.empty()) {
        joined = std::move(m_pending);
        joined.append(bytes);
        // A moved-from string is left in an unspecified state, so it is emptied explicitly.
        m_pending.clear();
        bytes = joined;
    }
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto rest = bytes.substr(at);
        const auto character = nextCharacter(rest);
        if (!character) {
            // A copy is kept, since the caller's bytes need not outlive this call.
            m_pending.assign(rest);
            return true;
        }
        if (!take(*character, rest))
            return false;
        at += character->bytes;
    }
    return true;
}

void TextChunkCollector::finish()
{
    // An unfinished character at the end of the file: each of its bytes is one U+FFFD.
    const std::string pending = std::move(m_pending);
    m_pending.clear();
    for (std::size_t i = 0; i < pending.size(); ++i) {
        // The empty view is never read, because an invalid character appends U+FFFD; it stops once
        // the chunk is full.
        if (!take(Utf8Character {1, 1, false}, {}))
            return;
    }
}

} // namespace brivane::server::files
