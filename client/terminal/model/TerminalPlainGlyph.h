#pragma once

#include <cstddef>
#include <cstdint>

namespace brivane::client {

// The table behind isPlainWide, for the characters outside its common blocks.
bool isListedWide(uint32_t ch);

// Whether libvterm 0.1.4 places the character alone in two cells: it is wide there and never joins the
// character before it. Characters it treats any other way are not listed, even wide ones.
inline bool isPlainWide(uint32_t ch)
{
    // Kana to Yi, with the unified ideographs, and the Hangul syllables: most wide text.
    if ((ch >= 0x309b && ch <= 0xa4cf) || (ch >= 0xac00 && ch <= 0xd7a3))
        return true;
    return ch >= 0x1100 && isListedWide(ch);
}

// Reads the glyph at `bytes` when the screen may place it without the parser: printable ASCII (width 1)
// or a wide character as above, in shortest-form UTF-8 (width 2). Returns how many bytes it takes, or 0
// for anything else (a control, an escape, another character, a character cut short).
[[gnu::always_inline]] inline size_t plainGlyphAt(const char *bytes, size_t length, uint32_t &ch, int &width)
{
    const auto *data = reinterpret_cast<const uint8_t *>(bytes);
    const uint8_t lead = data[0];
    if (lead < 0x80) {
        ch = lead;
        width = 1;
        return lead >= 0x20 && lead < 0x7f ? 1 : 0;
    }
    if (lead >= 0xe0 && lead <= 0xef) {
        if (length < 3 || (((data[1] & 0xc0) ^ 0x80) | ((data[2] & 0xc0) ^ 0x80)) != 0)
            return 0;
        const uint32_t value = uint32_t(lead & 0x0f) << 12 | uint32_t(data[1] & 0x3f) << 6 | (data[2] & 0x3f);
        if (!isPlainWide(value))
            return 0;
        ch = value;
        width = 2;
        return 3;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        if (length < 4 || (((data[1] & 0xc0) ^ 0x80) | ((data[2] & 0xc0) ^ 0x80) | ((data[3] & 0xc0) ^ 0x80)) != 0)
            return 0;
        const uint32_t value = uint32_t(lead & 0x07) << 18 | uint32_t(data[1] & 0x3f) << 12 |
            uint32_t(data[2] & 0x3f) << 6 | (data[3] & 0x3f);
        // The shortest form only: below U+10000 is written in three bytes.
        if (value < 0x10000 || !isPlainWide(value))
            return 0;
        ch = value;
        width = 2;
        return 4;
    }
    return 0; // no wide character is written in two bytes
}

} // namespace brivane::client
