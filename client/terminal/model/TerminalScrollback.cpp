/*
 * Keeps the lines that scrolled off the screen as packed byte blocks, each allocated with malloc
 * and held by pointer in a ring. push encodes a span of cells into reusable scratch buffers: the
 * UTF-8 text, the per-cell byte offsets, a wide-tail bitmap and the style runs. It then picks the
 * smallest layout that still describes the line and copies the needed pieces into one block.
 * popNewest and lineText decode a block through BlockView and CellWalk. m_head and m_count locate
 * lines in the ring, and dropOldest advances the head once the limit is reached. m_blockBytes sums
 * the size of every live block, so release must subtract exactly what push added.
 */
#include "model/TerminalScrollback.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace brivane::client {
namespace {

// The most cells kept per line; push cuts longer spans to this, and the constructor sizes the
// scratch offsets, tail bitmap and runs for it once.
constexpr int kMaxCells = 2048;

// The block of one line: this header, the UTF-8 text, then how the text divides into cells, then (aligned
// to 2) the style runs (none when the whole line has the default style). How the text divides:
//  - nothing when every cell is one byte (ASCII);
//  - a bitmap of the right halves of wide characters when every other cell is one code point;
//  - otherwise (combining marks) the byte offset where each cell starts.
struct BlockHeader
{
    // Cells kept after trailing blanks are trimmed; the layout and the style runs cover exactly
    // this many.
    uint16_t cells;
    uint16_t textBytes;
    uint16_t runCount;
    // kWrapped plus at most one of kHasOffsets or kHasTailMap, since push sets the tail map only
    // when there are no clusters.
    uint8_t flags;
    uint8_t reserved;
};
// A fixed 8-byte header puts the text at a known offset; an 8-byte cell with ch first lets push
// compare a whole cell, as one uint64_t, with zero or a space.
static_assert(sizeof(BlockHeader) == 8);
static_assert(sizeof(TerminalStyleRun) == 6);
static_assert(sizeof(TerminalCell) == 8 && offsetof(TerminalCell, ch) == 0);

constexpr uint8_t kWrapped = 1;
constexpr uint8_t kHasOffsets = 2;
constexpr uint8_t kHasTailMap = 4;

// Rounds up to an even size so the style runs start on a 2-byte boundary from the block start: 8 +
// 5 bytes of text + 0 layout = 13, rounded to 14.
size_t aligned(size_t bytes)
{
    return (bytes + 1) & ~size_t(1);
}

// Offsets need one entry more than there are cells, the last marking the end of the text, so 10
// cells take 22 bytes; the tail map takes one bit per cell, so 10 cells take 2 bytes.
size_t layoutBytes(uint8_t flags, size_t cells)
{
    if (flags & kHasOffsets)
        return (cells + 1) * sizeof(uint16_t);
    if (flags & kHasTailMap)
        return (cells + 7) / 8;
    return 0;
}

// The byte count writeUtf8 will produce, used by TextWriter to grow before it writes.
size_t utf8Size(char32_t ch)
{
    return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
}

// Writes the code point as UTF-8 where there is room for it; returns the end of what it wrote.
uint8_t *writeUtf8(uint8_t *out, char32_t ch)
{
    if (ch < 0x80) {
        *out++ = uint8_t(ch);
    } else if (ch < 0x800) {
        *out++ = uint8_t(0xc0 | ch >> 6);
        *out++ = uint8_t(0x80 | (ch & 0x3f));
    } else if (ch < 0x10000) {
        *out++ = uint8_t(0xe0 | ch >> 12);
        *out++ = uint8_t(0x80 | (ch >> 6 & 0x3f));
        *out++ = uint8_t(0x80 | (ch & 0x3f));
    } else {
        *out++ = uint8_t(0xf0 | ch >> 18);
        *out++ = uint8_t(0x80 | (ch >> 12 & 0x3f));
        *out++ = uint8_t(0x80 | (ch >> 6 & 0x3f));
        *out++ = uint8_t(0x80 | (ch & 0x3f));
    }
    return out;
}

// Text written in place into a byte buffer, which doubles when full, just as when appended to byte by byte:
// its capacity ends up the same. The buffer is kept as large as its capacity; the text is its first size()
// bytes.
class TextWriter
{
public:
    explicit TextWriter(std::vector<uint8_t> &buffer) : m_buffer(buffer)
    {
        // The buffer is sized to its whole capacity so every write lands inside size(); since
        // m_scratch is reused for every push, a later line starts with the room an earlier one
        // needed.
        if (m_buffer.size() != m_buffer.capacity())
            m_buffer.resize(m_buffer.capacity());
        m_begin = m_out = m_buffer.data();
        m_end = m_begin + m_buffer.size();
    }

    // Bytes written so far, not the size of the buffer.
    size_t size() const { return size_t(m_out - m_begin); }
    void put(uint8_t byte)
    {
        if (m_out == m_end)
            grow(1);
        *m_out++ = byte;
    }
    void put(char32_t ch)
    {
        const size_t bytes = utf8Size(ch);
        // Growing before the write means writeUtf8, which does no bounds checks, never runs past
        // m_end.
        if (size_t(m_end - m_out) < bytes)
            grow(bytes);
        m_out = writeUtf8(m_out, ch);
    }

private:
    // Doubles until at least `bytes` are free, starting from 1 when empty: an empty buffer that
    // needs 3 bytes grows to 1, then 2, then 4.
    void grow(size_t bytes)
    {
        const size_t used = size();
        while (m_buffer.size() - used < bytes)
            m_buffer.resize(std::max<size_t>(m_buffer.size() * 2, 1));
        // resize may move the data, so every pointer is re-derived from the new storage and the
        // written count.
        m_begin = m_buffer.data();
        m_out = m_begin + used;
        m_end = m_begin + m_buffer.size();
    }

    std::vector<uint8_t> &m_buffer;
    uint8_t *m_begin;
    uint8_t *m_out;
    uint8_t *m_end;
};

// Callers only pass the byte at the start of a code point, never a continuation byte.
size_t utf8Length(uint8_t lead)
{
    return lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
}

// Decodes one code point of text we encoded ourselves; advances `at`.
char32_t nextUtf8(const uint8_t *text, size_t &at)
{
    const uint8_t lead = text[at++];
    if (lead < 0x80)
        return lead;
    int extra = int(utf8Length(lead)) - 1;
    // The mask keeps the payload bits of the lead byte: one extra byte gives 0x1f (110xxxxx), two
    // give 0x0f, three give 0x07.
    char32_t ch = lead & (0x3f >> extra);
    while (extra-- > 0)
        ch = ch << 6 | (text[at++] & 0x3f);
    return ch;
}

// Pointers into the parts of a block, derived from its header with the same sizes push used to lay
// them out.
struct BlockView
{
    const BlockHeader *header;
    const uint8_t *text;
    const uint8_t *layout;
    const TerminalStyleRun *runs;

    explicit BlockView(const uint8_t *block)
        : header(reinterpret_cast<const BlockHeader *>(block)), text(block + sizeof(BlockHeader)),
          layout(text + header->textBytes)
    {
        // Same position as runsAt in push: the aligned end of the header, the text and the layout.
        runs = reinterpret_cast<const TerminalStyleRun *>(
            block +
            aligned(sizeof(BlockHeader) + header->textBytes + layoutBytes(header->flags, header->cells)));
    }
    bool isTail(int cell) const
    {
        // With the tail map a set bit marks a tail; with offsets a tail is a cell whose start
        // equals the next cell's start, meaning it has no bytes; ASCII blocks have no tails.
        if (header->flags & kHasTailMap)
            return layout[cell / 8] & (1 << (cell % 8));
        if (header->flags & kHasOffsets) {
            const auto *offsets = reinterpret_cast<const uint16_t *>(layout);
            return readOffset(offsets, cell) == readOffset(offsets, cell + 1);
        }
        return false;
    }
    static uint16_t readOffset(const uint16_t *offsets, int index)
    {
        uint16_t value;
        // Offsets follow the text directly and may start at an odd address, so they are copied out
        // rather than read through the pointer.
        std::memcpy(&value, offsets + index, sizeof value);
        return value;
    }
    // `run` is the caller's cursor and only moves forward, so cells must be asked for in
    // increasing order; with runs {0,3,a},{3,5,b}, cell 4 moves the cursor from 0 to 1 and gets
    // style b.
    uint16_t styleOf(int cell, int &run) const
    {
        if (header->runCount == 0)
            return 0;
        while (run + 1 < header->runCount && cell >= runs[run].start + runs[run].length)
            ++run;
        return runs[run].style;
    }
};

// Walks the cells of a block in order, giving each cell's bytes.
class CellWalk
{
public:
    // Holds the view by reference, so the view must outlive the walk.
    explicit CellWalk(const BlockView &view) : m_view(view) { }
    // The byte range [begin, end) of the next cell; empty for the right half of a wide character.
    std::pair<size_t, size_t> next()
    {
        const int cell = m_cell++;
        const uint8_t flags = m_view.header->flags;
        // Offsets give each cell's range directly; with the tail map, m_at steps by each lead
        // byte's length and tails get an empty range at the current position; otherwise cell i is
        // byte i.
        if (flags & kHasOffsets) {
            const auto *offsets = reinterpret_cast<const uint16_t *>(m_view.layout);
            return {BlockView::readOffset(offsets, cell), BlockView::readOffset(offsets, cell + 1)};
        }
        if (flags & kHasTailMap) {
            if (m_view.isTail(cell))
                return {m_at, m_at};
            const size_t begin = m_at;
            m_at += utf8Length(m_view.text[m_at]);
            return {begin, m_at};
        }
        return {size_t(cell), size_t(cell) + 1};
    }

private:
    const BlockView &m_view;
    int m_cell = 0;
    size_t m_at = 0;
};

} // namespace

// A negative limit becomes 0; the scratch arrays are sized once here, so push never grows them.
TerminalScrollback::TerminalScrollback(int limit)
    : m_limit(std::max(limit, 0)), m_offsets(kMaxCells + 1), m_tails((kMaxCells + 7) / 8), m_runs(kMaxCells)
{
}

TerminalScrollback::~TerminalScrollback()
{
    // Frees every block still held.
    clear();
}

void TerminalScrollback::setLimit(int limit)
{
    limit = std::max(limit, 0);
    // The oldest lines are dropped first, so the copy below keeps only the newest `limit`.
    while (m_count > limit)
        dropOldest();
    // The survivors are copied oldest first into a vector of their own, leaving the ring unwrapped
    // with head 0; the old ring's storage goes away with the swap.
    std::vector<Block> linear;
    linear.reserve(size_t(m_count));
    for (int i = 0; i < m_count; ++i)
        linear.push_back(slot(i));
    m_ring.swap(linear);
    m_head = 0;
    m_limit = limit;
}

void TerminalScrollback::push(std::span<const TerminalCell> cells, const TerminalClusters &clusters,
                              bool wrapped)
{
    // With a limit of 0 the line is only counted as dropped, and nothing is encoded or stored.
    if (m_limit == 0) {
        ++m_dropped;
        return;
    }
    int count = std::min(int(cells.size()), kMaxCells);
    // Trailing blanks in the default style are not kept: a blank cell is all zero or a lone space.
    while (count > 0) {
        uint64_t bits;
        std::memcpy(&bits, &cells[size_t(count) - 1], sizeof bits);
        if (bits != 0 && bits != ' ')
            break;
        --count;
    }

    // Text first, with the cell offsets, wide halves and runs gathered on the side.
    std::vector<uint8_t> &text = m_scratch;
    TextWriter writer(text);
    uint16_t *offsets = m_offsets.data();
    uint8_t *tails = m_tails.data();
    // Only the bits for the kept cells are cleared, which is all that is copied later.
    std::memset(tails, 0, (size_t(count) + 7) / 8);
    TerminalStyleRun *runs = m_runs.data();
    int runCount = 0;
    int runStart = 0; // the run being gathered, kept out of the array until it ends
    uint16_t runStyle = 0;
    bool oneBytePerCell = true;
    bool hasClusters = false;
    for (int i = 0; i < count; ++i) {
        const TerminalCell &cell = cells[size_t(i)];
        // The offset is recorded before anything is written, so a wide tail gets the same offset
        // as the cell after it and reads back as empty.
        offsets[i] = uint16_t(writer.size());
        // Styles a, a, b close run {0,2,a} here when cell 2 arrives; the last run {2,1,b} is
        // closed after the loop.
        if (i == 0 || cell.style != runStyle) {
            if (i > 0)
                runs[runCount++] = {uint16_t(runStart), uint16_t(i - runStart), runStyle};
            runStart = i;
            runStyle = cell.style;
        }
        if (cell.isWideTail()) {
            oneBytePerCell = false;
            tails[i / 8] |= uint8_t(1 << (i % 8));
        } else if (cell.ch == 0) {
            writer.put(uint8_t(' '));
        } else if (cell.isCluster()) {
            // A cell can hold several code points here, so only per-cell offsets can tell where it
            // ends.
            hasClusters = true;
            for (char32_t ch : clusters.at(cell.ch))
                writer.put(ch);
        } else if (cell.ch < 0x80) {
            writer.put(uint8_t(cell.ch));
        } else {
            oneBytePerCell = false;
            writer.put(char32_t(cell.ch));
        }
    }
    if (count > 0)
        runs[runCount++] = {uint16_t(runStart), uint16_t(count - runStart), runStyle};
    offsets[count] = uint16_t(writer.size());
    const size_t textSize = writer.size();
    // A single default-style run is left out, because readers treat zero runs as the default style
    // over the whole line.
    if (runCount == 1 && runs[0].style == 0)
        runCount = 0;

    // Clusters need offsets; otherwise any non-ASCII character or wide tail needs the tail map;
    // otherwise cell i is byte i and no layout is stored.
    const uint8_t flags = uint8_t((wrapped ? kWrapped : 0) | (hasClusters ? kHasOffsets : 0) |
                                  (!hasClusters && !oneBytePerCell ? kHasTailMap : 0));
    const size_t extraBytes = layoutBytes(flags, size_t(count));
    // Five ASCII cells: 8 + 5 + 0 = 13, rounded to 14; with one style run the block takes 20
    // bytes.
    const size_t runsAt = aligned(sizeof(BlockHeader) + textSize + extraBytes);
    const size_t bytes = runsAt + size_t(runCount) * sizeof(TerminalStyleRun);
    auto *block = static_cast<uint8_t *>(std::malloc(bytes));
    const BlockHeader header {uint16_t(count), uint16_t(textSize), uint16_t(runCount), flags, 0};
    std::memcpy(block, &header, sizeof header);
    std::memcpy(block + sizeof header, text.data(), textSize);
    uint8_t *layout = block + sizeof header + textSize;
    if (flags & kHasOffsets)
        std::memcpy(layout, offsets, extraBytes);
    else if (flags & kHasTailMap)
        std::memcpy(layout, tails, extraBytes);
    std::memcpy(block + runsAt, runs, size_t(runCount) * sizeof(TerminalStyleRun));
    // Must equal what release subtracts, which it computes again from the header with the same
    // formula.
    m_blockBytes += bytes;

    // A full ring loses its oldest line before the new one is stored.
    if (m_count == m_limit)
        dropOldest();
    // When no slot is free the vector must grow; rotating first puts the oldest line at index 0,
    // so appending a slot at the end keeps the lines in order.
    if (m_count == int(m_ring.size())) {
        std::rotate(m_ring.begin(), m_ring.begin() + ptrdiff_t(m_head), m_ring.end());
        m_head = 0;
        if (m_ring.size() == m_ring.capacity())
            m_ring.reserve(std::min(std::max<size_t>(64, m_ring.capacity() * 2), size_t(m_limit)));
        m_ring.push_back(nullptr);
    }
    slot(m_count) = block;
    ++m_count;
}

bool TerminalScrollback::popNewest(std::span<TerminalCell> cells, TerminalClusters &clusters, bool &wrapped)
{
    // Returns false and leaves `cells` untouched when there is no line.
    if (m_count == 0)
        return false;
    Block block = slot(m_count - 1);
    const BlockView view(block);
    // Cells past the stored line stay default blanks.
    std::fill(cells.begin(), cells.end(), TerminalCell());
    const int count = std::min(int(view.header->cells), int(cells.size()));
    int run = 0;
    CellWalk walk(view);
    for (int i = 0; i < count; ++i) {
        auto [at, end] = walk.next();
        TerminalCell &cell = cells[size_t(i)];
        cell.style = view.styleOf(i, run);
        // An empty byte range is the right half of a wide character, which also marks the cell
        // before it as wide.
        if (at == end) {
            cell.ch = TerminalCell::kWideTail;
            if (i > 0)
                cells[size_t(i) - 1].flags |= TerminalCell::kWide;
            continue;
        }
        const char32_t first = nextUtf8(view.text, at);
        if (at == end) {
            // One code point is stored directly; a lone space goes back to 0, as push stored empty
            // cells.
            cell.ch = first == ' ' ? 0 : first;
            continue;
        }
        // Several code points become a new cluster in `clusters`, and the cell takes the value add
        // returns.
        std::u32string cluster(1, first);
        while (at < end)
            cluster.push_back(nextUtf8(view.text, at));
        cell.ch = clusters.add(std::move(cluster));
    }
    // A wide character whose right half was cut off does not fit.
    if (count > 0 && count < view.header->cells && view.isTail(count))
        cells[size_t(count) - 1] = TerminalCell {0, cells[size_t(count) - 1].style, 0};
    // The block is freed and its slot cleared only after every cell has been decoded from it.
    wrapped = view.header->flags & kWrapped;
    release(block);
    slot(m_count - 1) = nullptr;
    --m_count;
    return true;
}

void TerminalScrollback::lineText(int index, TerminalLineText &out) const
{
    out.clear();
    // An out-of-range index leaves `out` cleared.
    if (index < 0 || index >= m_count)
        return;
    const BlockView view(slot(index));
    const int count = view.header->cells;
    out.wrapped = view.header->flags & kWrapped;
    out.cellStart.resize(size_t(count) + 1);
    // Without a layout every byte is ASCII, so each cell is one character of text and cellStart[i]
    // is i.
    if (!(view.header->flags & (kHasOffsets | kHasTailMap))) {
        out.text = QString::fromLatin1(reinterpret_cast<const char *>(view.text), count);
        for (int i = 0; i <= count; ++i)
            out.cellStart[size_t(i)] = uint16_t(i);
    } else {
        out.text.reserve(count);
        CellWalk walk(view);
        for (int i = 0; i < count; ++i) {
            // cellStart counts QString code units, so a code point outside the BMP advances it by
            // 2.
            out.cellStart[size_t(i)] = uint16_t(out.text.size());
            auto [at, end] = walk.next();
            while (at < end)
                appendCodePoint(out.text, nextUtf8(view.text, at));
        }
        out.cellStart[size_t(count)] = uint16_t(out.text.size());
    }
    // Zero stored runs means the default style, which becomes one explicit run over every cell; an
    // empty line gets no runs.
    if (view.header->runCount == 0) {
        if (count > 0)
            out.runs.push_back({0, uint16_t(count), 0});
    } else {
        out.runs.assign(view.runs, view.runs + view.header->runCount);
    }
}

void TerminalScrollback::clear()
{
    // The ring's memory is given back too; the dropped count and the scratch buffers are kept.
    for (int i = 0; i < m_count; ++i)
        release(slot(i));
    m_ring.clear();
    m_ring.shrink_to_fit();
    m_head = 0;
    m_count = 0;
}

size_t TerminalScrollback::memoryBytes() const
{
    // Counts the blocks plus the capacity of every buffer the store keeps, scratch included.
    return m_blockBytes + m_ring.capacity() * sizeof(Block) + m_scratch.capacity() +
        m_offsets.capacity() * sizeof(uint16_t) + m_tails.capacity() +
        m_runs.capacity() * sizeof(TerminalStyleRun);
}

void TerminalScrollback::dropOldest()
{
    release(slot(0));
    // The slot is cleared so it no longer points at freed memory before the head moves past it.
    slot(0) = nullptr;
    m_head = (m_head + 1) % m_ring.size();
    --m_count;
    ++m_dropped;
}

void TerminalScrollback::release(Block block)
{
    // Null slots are ignored.
    if (!block)
        return;
    const BlockView view(block);
    const BlockHeader &header = *view.header;
    m_blockBytes -=
        aligned(sizeof(BlockHeader) + header.textBytes + layoutBytes(header.flags, header.cells)) +
        header.runCount * sizeof(TerminalStyleRun);
    std::free(block);
}

} // namespace brivane::client
