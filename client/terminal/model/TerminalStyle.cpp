/*
 * Interns packed 64-bit styles as 16-bit ids and maps RGB colours onto the fixed xterm palette
 * entries 16-255. intern checks a 1024-entry direct-mapped cache, then probes an open-addressed
 * index (m_slotKeys and m_slotIds side by side) that add appends to and growIndex rebuilds from
 * m_styles. Once kCapacity styles are stored, a new style's RGB colours are swapped for palette
 * indexes and looked up again, else it gets the default id.
 */
#include "model/TerminalStyle.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace brivane::client {
namespace {

// Marks an empty slot and a failed lookup; no real id reaches it, since add stops at kCapacity
// styles, ids 0 to 65534.
constexpr uint16_t kMissing = std::numeric_limits<uint16_t>::max();

constexpr uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

// Squared distance, enough for comparing: 0x000000 against 0x0a0a0a gives 3 * 100 = 300.
int distance(uint32_t a, uint32_t b)
{
    const int dr = int(a >> 16 & 0xff) - int(b >> 16 & 0xff);
    const int dg = int(a >> 8 & 0xff) - int(b >> 8 & 0xff);
    const int db = int(a & 0xff) - int(b & 0xff);
    return dr * dr + dg * dg + db * db;
}

// Default and indexed colours pass through unchanged.
TerminalColor approximate(TerminalColor color)
{
    return color.kind() == TerminalColor::Rgb ? TerminalColor::indexed(nearestPaletteIndex(color.rgbValue()))
                                              : color;
}

} // namespace

// Grey ramp 232-255 runs 8, 18, … 238; the cube index is 16 + 36r + 6g + b, so 196 gives r 5, g 0,
// b 0, 0xff0000. Entries below 16 are not fixed and give 0.
uint32_t paletteRgb(uint8_t index)
{
    if (index >= 232) {
        const uint32_t level = 8 + 10 * (index - 232);
        return level << 16 | level << 8 | level;
    }
    if (index < 16)
        return 0;
    const int cube = index - 16;
    return uint32_t(kCubeLevels[cube / 36]) << 16 | uint32_t(kCubeLevels[cube / 6 % 6]) << 8 |
        kCubeLevels[cube % 6];
}

namespace {

// The colour cube's nearest step to each channel value (the lower one on a tie).
constexpr std::array<uint8_t, 256> kCubeSteps = [] {
    std::array<uint8_t, 256> steps {};
    for (int value = 0; value < 256; ++value) {
        int best = 0;
        for (int step = 1; step < 6; ++step) {
            const int distance = kCubeLevels[step] > value ? kCubeLevels[step] - value : value - kCubeLevels[step];
            const int bestDistance = kCubeLevels[best] > value ? kCubeLevels[best] - value : value - kCubeLevels[best];
            // Strict comparison keeps the lower step: 47 maps to step 0 and 48 to step 1 (47 from
            // 95).
            if (distance < bestDistance)
                best = step;
        }
        steps[size_t(value)] = uint8_t(best);
    }
    return steps;
}();

} // namespace

uint8_t nearestPaletteIndex(uint32_t rgb)
{
    // The nearest point of the colour cube, channel by channel, against the nearest step of the grey ramp.
    auto cubeStep = [](int value) { return int(kCubeSteps[size_t(value)]); };
    const int red = int(rgb >> 16 & 0xff);
    const int green = int(rgb >> 8 & 0xff);
    const int blue = int(rgb & 0xff);
    const auto cube = uint8_t(16 + 36 * cubeStep(red) + 6 * cubeStep(green) + cubeStep(blue));
    // Average minus the ramp's offset of 8, rounded to a step of 10: grey 128 gives (128 - 8 + 5)
    // / 10 = 12, entry 244.
    const int grey = std::clamp(((red + green + blue) / 3 - 8 + 5) / 10, 0, 23);
    const auto ramp = uint8_t(232 + grey);
    // Ties go to the cube. For 0x808080 the cube gives 102 (0x878787, distance 147), the ramp 244
    // at distance 0, so 244.
    return distance(rgb, paletteRgb(ramp)) < distance(rgb, paletteRgb(cube)) ? ramp : cube;
}

// The index must exist before add probes it; the first style added is the default and gets id 0.
TerminalStyleTable::TerminalStyleTable()
{
    growIndex();
    add(TerminalStyle());
}

uint16_t TerminalStyleTable::intern(TerminalStyle style)
{
    // A small direct-mapped cache in front of the hash table: programs switch among few styles.
    RecentEntry &recent = m_recent[(style.key() * 0x9e3779b97f4a7c15ull) >> (64 - kRecentBits)];
    // The valid flag is needed because the default style's key is 0, same as an unused entry.
    if (recent.key == style.key() && recent.valid)
        return recent.id;
    uint16_t id = find(style);
    if (id == kMissing && m_styles.size() < kCapacity) {
        id = add(style);
    } else if (id == kMissing) {
        // Only colours are approximated; the approximated style is never added, so it must already
        // be in the table.
        TerminalStyle approximated = style;
        approximated.setForeground(approximate(style.foreground()));
        approximated.setBackground(approximate(style.background()));
        id = find(approximated);
        if (id == kMissing)
            id = kDefaultId;
    }
    // Caches fallback ids too, so a repeated unknown style skips the lookup.
    recent = {style.key(), id, true};
    return id;
}

namespace {

size_t slotOf(uint64_t key, size_t mask)
{
    // The mask needs a power-of-two slot count.
    return size_t((key * 0x9e3779b97f4a7c15ull) >> 32) & mask;
}

} // namespace

uint16_t TerminalStyleTable::find(TerminalStyle style) const
{
    const size_t mask = m_slotIds.size() - 1;
    for (size_t slot = slotOf(style.key(), mask);; slot = (slot + 1) & mask) {
        // Reaching an empty slot ends the probe.
        if (m_slotIds[slot] == kMissing)
            return kMissing;
        if (m_slotKeys[slot] == style.key())
            return m_slotIds[slot];
    }
}

uint16_t TerminalStyleTable::add(TerminalStyle style)
{
    const auto id = uint16_t(m_styles.size());
    m_styles.push_back(style);
    // Grows once styles would fill more than half the slots.
    if (m_styles.size() * 2 > m_slotIds.size())
        growIndex();
    const size_t mask = m_slotIds.size() - 1;
    size_t slot = slotOf(style.key(), mask);
    while (m_slotIds[slot] != kMissing)
        slot = (slot + 1) & mask;
    m_slotKeys[slot] = style.key();
    m_slotIds[slot] = id;
    return id;
}

void TerminalStyleTable::growIndex()
{
    // Starts at 64 slots and doubles, keeping the count a power of two.
    const size_t slots = std::max<size_t>(64, m_slotIds.size() * 2);
    m_slotKeys.assign(slots, 0);
    m_slotIds.assign(slots, kMissing);
    const size_t mask = slots - 1;
    for (size_t id = 0; id < m_styles.size(); ++id) {
        size_t slot = slotOf(m_styles[id].key(), mask);
        while (m_slotIds[slot] != kMissing)
            slot = (slot + 1) & mask;
        m_slotKeys[slot] = m_styles[id].key();
        m_slotIds[slot] = uint16_t(id);
    }
}

size_t TerminalStyleTable::memoryBytes() const
{
    // Counts capacity, so reserved but unused storage is included.
    return sizeof(m_recent) + m_styles.capacity() * sizeof(TerminalStyle) +
        m_slotKeys.capacity() * sizeof(uint64_t) + m_slotIds.capacity() * sizeof(uint16_t);
}

} // namespace brivane::client
