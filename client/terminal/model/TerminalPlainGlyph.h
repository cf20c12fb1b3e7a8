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
inline size_t plainGlyphAt(const char *bytes, size_t length, uint32_t &ch, int &width)
{
    const auto *data = reinterpret_cast<const uint8_t *>(bytes);
    const uint8_t lead = data[0];
    if (lead < 0x80) {
        ch = lead;
        width = 1;
        return lead >= 0x20 && lead < 0x7f ? 1 : 0;
    }
    size_t size = 0;
    uint32_t value = 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        size = 3;
        value = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        size = 4;
        value = lead & 0x07;
    } else {
        return 0; // no wide character is written in two bytes
    }
    if (length < size)
        return 0;
    for (size_t i = 1; i < size; ++i) {
        if ((data[i] & 0xc0) != 0x80)
            return 0;
        value = value << 6 | (data[i] & 0x3f);
    }
    if (!isPlainWide(value) || (size == 4 && value < 0x10000))
        return 0;
    ch = value;
    width = 2;
    return size;
}

} // namespace brivane::client
