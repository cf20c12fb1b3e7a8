#include "model/TerminalStyle.h"

#include <limits>

namespace brivane::client {
namespace {

constexpr uint16_t kMissing = std::numeric_limits<uint16_t>::max();

constexpr uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int distance(uint32_t a, uint32_t b)
{
    const int dr = int(a >> 16 & 0xff) - int(b >> 16 & 0xff);
    const int dg = int(a >> 8 & 0xff) - int(b >> 8 & 0xff);
    const int db = int(a & 0xff) - int(b & 0xff);
    return dr * dr + dg * dg + db * db;
}

TerminalColor approximate(TerminalColor color)
{
    return color.kind() == TerminalColor::Rgb ? TerminalColor::indexed(nearestPaletteIndex(color.rgbValue())) : color;
}

} // namespace

uint32_t paletteRgb(uint8_t index)
{
    if (index >= 232) {
        const uint32_t level = 8 + 10 * (index - 232);
        return level << 16 | level << 8 | level;
    }
    if (index < 16)
        return 0;
    const int cube = index - 16;
    return uint32_t(kCubeLevels[cube / 36]) << 16 | uint32_t(kCubeLevels[cube / 6 % 6]) << 8 | kCubeLevels[cube % 6];
}

uint8_t nearestPaletteIndex(uint32_t rgb)
{
    uint8_t best = 16;
    int bestDistance = std::numeric_limits<int>::max();
    for (int index = 16; index < 256; ++index) {
        const int d = distance(rgb, paletteRgb(uint8_t(index)));
        if (d < bestDistance) {
            bestDistance = d;
            best = uint8_t(index);
        }
    }
    return best;
}

TerminalStyleTable::TerminalStyleTable()
{
    add(TerminalStyle());
}

uint16_t TerminalStyleTable::intern(TerminalStyle style)
{
    if (const uint16_t id = find(style); id != kMissing)
        return id;
    if (m_styles.size() < kCapacity)
        return add(style);
    TerminalStyle approximated = style;
    approximated.setForeground(approximate(style.foreground()));
    approximated.setBackground(approximate(style.background()));
    if (const uint16_t id = find(approximated); id != kMissing)
        return id;
    return kDefaultId;
}

uint16_t TerminalStyleTable::find(TerminalStyle style) const
{
    const auto it = m_ids.find(style.key());
    return it == m_ids.end() ? kMissing : it->second;
}

uint16_t TerminalStyleTable::add(TerminalStyle style)
{
    const auto id = uint16_t(m_styles.size());
    m_styles.push_back(style);
    m_ids.emplace(style.key(), id);
    return id;
}

size_t TerminalStyleTable::memoryBytes() const
{
    // The vector's storage plus the hash table's nodes and buckets.
    return m_styles.capacity() * sizeof(TerminalStyle) + m_ids.size() * (sizeof(void *) + 16 + sizeof(void *))
        + m_ids.bucket_count() * sizeof(void *);
}

} // namespace brivane::client
