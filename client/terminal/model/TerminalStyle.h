#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brivane::client {

// A colour as the program chose it: the default colour, one of the 256 palette entries, or 24-bit RGB.
// Packed in 26 bits: two bits of kind and 24 of value.
class TerminalColor
{
public:
    enum Kind : uint8_t { Default = 0, Indexed = 1, Rgb = 2 };

    constexpr TerminalColor() = default;
    static constexpr TerminalColor indexed(uint8_t index) { return TerminalColor(Indexed, index); }
    static constexpr TerminalColor rgb(uint8_t red, uint8_t green, uint8_t blue)
    {
        return TerminalColor(Rgb, uint32_t(red) << 16 | uint32_t(green) << 8 | blue);
    }
    static constexpr TerminalColor fromPacked(uint32_t packed)
    {
        return TerminalColor(Kind(packed >> 24), packed & 0xffffff);
    }

    constexpr Kind kind() const { return Kind(m_packed >> 24); }
    constexpr bool isDefault() const { return kind() == Default; }
    constexpr uint8_t index() const { return uint8_t(m_packed); }
    // 0xRRGGBB, for an Rgb colour.
    constexpr uint32_t rgbValue() const { return m_packed & 0xffffff; }
    constexpr uint32_t packed() const { return m_packed; }
    constexpr bool operator==(const TerminalColor &) const = default;

private:
    constexpr TerminalColor(Kind kind, uint32_t value) : m_packed(uint32_t(kind) << 24 | (value & 0xffffff))
    {
    }
    uint32_t m_packed = 0;
};

// What a cell looks like apart from its character: colours and attributes, packed in 64 bits so that the
// value itself is the key it is interned under.
class TerminalStyle
{
public:
    enum Flag : uint16_t {
        Bold = 1 << 0,
        Italic = 1 << 1,
        Blink = 1 << 2,
        Reverse = 1 << 3,
        Strike = 1 << 4,
    };
    enum Underline : uint8_t { NoUnderline = 0, SingleUnderline, DoubleUnderline, CurlyUnderline };

    constexpr TerminalStyle() = default;
    static constexpr TerminalStyle fromKey(uint64_t key)
    {
        TerminalStyle style;
        style.m_bits = key;
        return style;
    }

    constexpr TerminalColor foreground() const
    {
        return TerminalColor::fromPacked(colorBits(kForegroundShift));
    }
    constexpr TerminalColor background() const
    {
        return TerminalColor::fromPacked(colorBits(kBackgroundShift));
    }
    constexpr bool has(Flag flag) const { return m_bits & flag; }
    constexpr Underline underline() const { return Underline((m_bits >> kUnderlineShift) & 3); }
    constexpr int font() const { return int((m_bits >> kFontShift) & 15); }

    void setForeground(TerminalColor color) { setColorBits(kForegroundShift, color); }
    void setBackground(TerminalColor color) { setColorBits(kBackgroundShift, color); }
    void setFlag(Flag flag, bool on) { m_bits = on ? (m_bits | flag) : (m_bits & ~uint64_t(flag)); }
    void setUnderline(int underline) { setField(kUnderlineShift, 3, uint64_t(underline) & 3); }
    void setFont(int font) { setField(kFontShift, 15, uint64_t(font) & 15); }

    constexpr uint64_t key() const { return m_bits; }
    constexpr bool operator==(const TerminalStyle &) const = default;

private:
    // Bits 0-4 flags, 5-6 underline, 7-10 font, 11-36 foreground, 37-62 background.
    static constexpr int kUnderlineShift = 5;
    static constexpr int kFontShift = 7;
    static constexpr int kForegroundShift = 11;
    static constexpr int kBackgroundShift = 37;

    // A colour's 26 bits are its packed form: kind above the 24-bit value.
    constexpr uint32_t colorBits(int shift) const { return uint32_t((m_bits >> shift) & 0x3ffffff); }
    void setColorBits(int shift, TerminalColor color)
    {
        const uint64_t packed = uint64_t(color.kind() & 3) << 24 | color.rgbValue();
        setField(shift, 0x3ffffff, packed);
    }
    void setField(int shift, uint64_t mask, uint64_t value)
    {
        m_bits = (m_bits & ~(mask << shift)) | (value << shift);
    }

    uint64_t m_bits = 0;
};

// Styles interned to small ids. Id 0 is always the default style. The table is bounded: once full, a new
// style with 24-bit colours is approximated by the nearest palette colours, and failing that falls back to
// the default style, so a stream of ever-new colours cannot grow memory without limit.
class TerminalStyleTable
{
public:
    static constexpr uint16_t kDefaultId = 0;
    static constexpr size_t kCapacity = 65535;

    TerminalStyleTable();

    uint16_t intern(TerminalStyle style);
    const TerminalStyle &style(uint16_t id) const { return m_styles[id]; }
    size_t size() const { return m_styles.size(); }
    size_t memoryBytes() const;

private:
    uint16_t find(TerminalStyle style) const;
    uint16_t add(TerminalStyle style);

    static constexpr int kRecentBits = 10;
    struct RecentEntry
    {
        uint64_t key = 0;
        uint16_t id = 0;
        bool valid = false;
    };

    void growIndex();

    std::vector<TerminalStyle> m_styles;
    // Open addressing over the style keys, at most half full: a lookup touches one or two slots where a
    // node-based map would miss the cache on every one (dense colour output looks up a style per cell).
    std::vector<uint64_t> m_slotKeys;
    std::vector<uint16_t> m_slotIds; // kMissing marks an empty slot
    std::array<RecentEntry, size_t(1) << kRecentBits> m_recent {};
};

// The xterm 256-colour palette entry nearest to an RGB value (only entries 16-255, the fixed ones).
uint8_t nearestPaletteIndex(uint32_t rgb);
// The RGB value of palette entries 16-255 (the colour cube and the grey ramp).
uint32_t paletteRgb(uint8_t index);

} // namespace brivane::client
