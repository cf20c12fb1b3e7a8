#include "model/TerminalScreen.h"

#include "model/TerminalPlainGlyph.h"
#include "model/TerminalPlainSgr.h"

#include <vterm.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

namespace brivane::client {
namespace {

constexpr size_t kClusterCompactThreshold = 4096;
// Runs of fewer glyphs are not worth the cursor move that tells the parser about them.
constexpr int kMinPlainRun = 5;

// Output the screen may place itself: glyphs and plain SGR sequences, one after another.
struct PlainRun
{
    size_t end = 0;
    size_t lastGlyph = 0; // where the last glyph starts
    int glyphs = 0;
    bool ascii = true; // printable ASCII alone
};

// Measures the run at `at`, keeping what its first SGR sequences do in `sgrs`.
PlainRun measurePlainRun(const char *data, size_t at, size_t size, PlainSgrs &sgrs)
{
    PlainRun run;
    sgrs.count = 0;
    while (at < size) {
        const size_t text = at;
        while (at < size && uint8_t(data[at]) - 0x20u < 0x5fu)
            ++at;
        if (at > text) {
            run.lastGlyph = at - 1;
            run.glyphs += int(at - text);
            continue;
        }
        const auto byte = uint8_t(data[at]);
        size_t length = 0;
        if (byte == 0x1b) {
            SgrChange change;
            length = readPlainSgr(data + at, size - at, change);
            if (length > 0 && sgrs.count < PlainSgrs::kCapacity)
                sgrs.entries[sgrs.count++] = {at, length, change};
        } else if (byte >= 0x80) {
            uint32_t ch = 0;
            int width = 0;
            length = plainGlyphAt(data + at, size - at, ch, width);
            if (length > 0) {
                run.lastGlyph = at;
                ++run.glyphs;
            }
        }
        if (length == 0)
            break;
        run.ascii = false;
        at += length;
    }
    run.end = at;
    return run;
}

// Where the parser takes over a plain run that starts at `start`: at its last glyph, so that it knows what
// a combining mark after the run belongs to. libvterm decodes text that starts past ASCII as UTF-8 to its
// end, but text that starts with ASCII only up to the first byte past it: a mark right after an ASCII
// glyph then starts a new stretch and joins the glyph differently (a wide mark adds no width, at the edge
// it joins nothing). When the text the last glyph belongs to started past ASCII, the parser's part must
// start past ASCII too: at the run's last wide glyph in that text, or failing one at the run's start.
size_t parserTakeover(const char *data, size_t size, size_t start, const PlainRun &run)
{
    const size_t last = run.lastGlyph;
    if (uint8_t(data[last]) >= 0x80 || run.end != last + 1 || run.end >= size || uint8_t(data[run.end]) < 0x80)
        return last;
    bool pastAscii = false;
    size_t wide = start;
    // The text begins after the last control or escape.
    for (size_t at = last; at > 0 && uint8_t(data[at - 1]) >= 0x20; --at) {
        const auto byte = uint8_t(data[at - 1]);
        if (byte >= 0xc0 && wide == start && at - 1 > start)
            wide = at - 1;
        pastAscii = pastAscii || byte >= 0x80;
    }
    return pastAscii ? wide : last;
}

// Where the `count`th glyph from `at` ends, within a plain run that ends at `end`.
size_t afterGlyphs(const char *data, size_t at, size_t end, int count)
{
    while (at < end && count > 0) {
        uint32_t ch = 0;
        int width = 0;
        size_t length = plainGlyphAt(data + at, end - at, ch, width);
        if (length > 0) {
            --count;
        } else {
            SgrChange change;
            length = std::max<size_t>(readPlainSgr(data + at, end - at, change), 1);
        }
        at += length;
    }
    return at;
}

// How many bytes at the end start a UTF-8 character whose rest has not arrived.
qsizetype incompleteUtf8Tail(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= std::min<qsizetype>(size, 4); ++back) {
        const auto byte = uint8_t(bytes[size - back]);
        if (byte < 0x80)
            return 0;
        if (byte < 0xc0)
            continue; // a continuation byte: look further back for its start
        const qsizetype length = byte < 0xe0 ? 2 : byte < 0xf0 ? 3 : byte < 0xf8 ? 4 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

TerminalScreen *self(void *user)
{
    return static_cast<TerminalScreen *>(user);
}

TerminalColor toColor(const VTermColor &color)
{
    if (color.type & VTERM_COLOR_DEFAULT_MASK)
        return {};
    if (VTERM_COLOR_IS_INDEXED(&color))
        return TerminalColor::indexed(color.indexed.idx);
    return TerminalColor::rgb(color.rgb.red, color.rgb.green, color.rgb.blue);
}

void fillCells(TerminalCell *cells, int count, TerminalCell value)
{
    if (value.ch == 0 && value.style == 0 && value.flags == 0)
        std::memset(static_cast<void *>(cells), 0, size_t(count) * sizeof(TerminalCell));
    else
        std::fill_n(cells, count, value);
}

bool rowIsBlank(const TerminalCell *row, int columns)
{
    for (int i = 0; i < columns; ++i)
        if (!row[i].isBlank() || row[i].style != 0)
            return false;
    return true;
}

} // namespace

// libvterm calls these plain functions; each forwards to the screen.
struct TerminalScreen::Callbacks
{
    static int putglyph(VTermGlyphInfo *info, VTermPos pos, void *user)
    {
        self(user)->putGlyph(info->chars, info->width, pos.row, pos.col);
        return 1;
    }
    static int movecursor(VTermPos pos, VTermPos, int visible, void *user)
    {
        self(user)->moveCursor(pos.row, pos.col, visible);
        return 1;
    }
    static int scrollrect(VTermRect rect, int downward, int rightward, void *user)
    {
        self(user)->scrollRect(rect.start_row, rect.end_row, rect.start_col, rect.end_col, downward,
                               rightward);
        return 1;
    }
    static int moverect(VTermRect dest, VTermRect src, void *user)
    {
        self(user)->copyRect(dest.start_row, dest.start_col, src.start_row, src.start_col,
                             dest.end_row - dest.start_row, dest.end_col - dest.start_col);
        return 1;
    }
    static int erase(VTermRect rect, int, void *user)
    {
        self(user)->erase(rect.start_row, rect.end_row, rect.start_col, rect.end_col);
        return 1;
    }
    static int initpen(void *user)
    {
        TerminalScreen *screen = self(user);
        screen->m_pen = TerminalStyle();
        screen->m_penId = screen->m_eraseId = -1;
        return 1;
    }
    static int setpenattr(VTermAttr attr, VTermValue *value, void *user)
    {
        self(user)->setPenAttribute(attr, value);
        return 1;
    }
    static int settermprop(VTermProp prop, VTermValue *value, void *user)
    {
        return self(user)->setProperty(prop, value) ? 1 : 0;
    }
    static int bell(void *user)
    {
        self(user)->m_bellPending = true;
        return 1;
    }
    static int resize(int rows, int columns, VTermPos *delta, void *user)
    {
        self(user)->resizeGrid(rows, columns, delta->row);
        return 1;
    }
    static int setlineinfo(int, const VTermLineInfo *, const VTermLineInfo *, void *) { return 1; }
    static void output(const char *bytes, size_t length, void *user)
    {
        self(user)->appendOutput(bytes, length);
    }

    static const VTermStateCallbacks table;
};

const VTermStateCallbacks TerminalScreen::Callbacks::table = {
    putglyph,   movecursor,  scrollrect, moverect, erase,       initpen,
    setpenattr, settermprop, bell,       resize,   setlineinfo,
};

void TerminalScreen::Buffer::reset(int rows, int columns)
{
    cells.assign(size_t(rows) * size_t(columns), TerminalCell());
    rowMap.resize(size_t(rows));
    std::iota(rowMap.begin(), rowMap.end(), 0);
    wrapped.assign(size_t(rows), 0);
    used.assign(size_t(rows), 0);
}

TerminalScreen::TerminalScreen(int rows, int columns, int scrollbackLimit, QObject *parent)
    : QObject(parent), m_rows(std::clamp(rows, 1, kMaxRows)), m_columns(std::clamp(columns, 1, kMaxColumns)),
      m_scrollback(scrollbackLimit)
{
    m_mainBuffer.reset(m_rows, m_columns);
    m_altBuffer.reset(m_rows, m_columns);
    m_dirty.assign(size_t(m_rows), 1);
    m_anyDirty = true;

    m_vt = vterm_new(m_rows, m_columns);
    vterm_set_utf8(m_vt, 1);
    vterm_output_set_callback(m_vt, &Callbacks::output, this);
    m_state = vterm_obtain_state(m_vt);
    vterm_state_set_callbacks(m_state, &Callbacks::table, this);
    vterm_state_reset(m_state, 1);
    m_pendingOutput.clear();
}

TerminalScreen::~TerminalScreen()
{
    vterm_free(m_vt);
}

void TerminalScreen::feed(QByteArrayView bytes)
{
    // libvterm 0.1.4 loses a character cut between two writes when text came before it in the first
    // (both halves become U+FFFD); output arrives in pieces cut anywhere, so the cut-off start of a
    // character waits for the rest.
    QByteArray joined;
    if (!m_heldBack.isEmpty()) {
        joined = std::exchange(m_heldBack, QByteArray());
        joined.append(bytes);
        bytes = joined;
    }
    if (const qsizetype held = incompleteUtf8Tail(bytes)) {
        m_heldBack = bytes.last(held).toByteArray();
        bytes = bytes.first(bytes.size() - held);
    }

    const char *data = bytes.data();
    const size_t size = size_t(bytes.size());
    size_t parsed = 0; // [0, parsed) went through the scanner to the parser
    // A copy of the scanner that reads ahead of the parser. What it read needs no second reading when
    // nothing of it had to be kept from the parser.
    TerminalTextScanner ahead = m_scanner;
    size_t aheadAt = 0;
    bool aheadClean = true;
    const auto lookTo = [&](size_t upto) {
        while (aheadAt < upto) {
            bool pass = true;
            aheadAt += ahead.scan(data + aheadAt, upto - aheadAt, pass);
            aheadClean = aheadClean && pass;
        }
    };
    const auto parseTo = [&](size_t upto) {
        lookTo(upto);
        if (!aheadClean) {
            parse(data + parsed, upto - parsed);
        } else if (upto > parsed) {
            writeToParser(data + parsed, upto - parsed);
            m_scanner = ahead;
            m_scanner.writeEnded();
        }
        parsed = aheadAt = upto;
        ahead = m_scanner;
        aheadClean = true;
    };

    size_t at = 0;
    PlainRun run;
    PlainSgrs sgrs;
    size_t takeover = 0;
    // Whether `at` is where the run last measured was left off, after its start was taken.
    bool inRun = false;
    while (m_plainTextShortcut && at < size) {
        if (!inRun) {
            // Controls start no run; line ends are the most common.
            if (uint8_t(data[at]) < 0x20 && data[at] != '\x1b') {
                ++at;
                continue;
            }
            run = measurePlainRun(data, at, size, sgrs);
            if (run.end == at) {
                ++at;
                continue;
            }
            if (run.glyphs < kMinPlainRun) {
                at = run.end;
                continue;
            }
            // Cutting the parser's input changes how it decodes text after the cut, so first look whether
            // the run can be taken at all. Inside a sequence or string it may still be taken from an
            // escape on.
            lookTo(at);
            while (!ahead.plainTextOpen() && at < run.lastGlyph) {
                const void *escape = std::memchr(data + at + 1, 0x1b, run.lastGlyph - at - 1);
                if (!escape)
                    break;
                at = size_t(static_cast<const char *>(escape) - data);
                lookTo(at);
            }
            if (!ahead.plainTextOpen()) {
                at = run.end;
                continue;
            }
            takeover = parserTakeover(data, size, at, run);
        }
        inRun = false;
        if (takeover <= at) {
            at = run.end;
            continue;
        }
        // The parser takes everything before, so its cursor is where the rest of the run begins.
        parseTo(at);
        VTermPos cursor;
        vterm_state_get_cursorpos(m_state, &cursor);
        if (cursor.col >= m_columns - 2 || (cursor.row == m_wrapRow && cursor.col == m_wrapColumn)) {
            // At the right edge the parser wraps the next glyph. A glyph that just filled the row leaves
            // the cursor on itself, which is a column or more short of the edge when it is wide: let the
            // parser place the next glyphs, then go on from the new row.
            at = std::min(afterGlyphs(data, at, run.end, 2), takeover);
            parseTo(at);
            inRun = true;
            continue;
        }
        const size_t stopped = writePlainRun(data, at, takeover, run.ascii ? nullptr : &sgrs, cursor.row, cursor.col);
        parsed = aheadAt = stopped;
        ahead = m_scanner;
        inRun = stopped > at;
        at = inRun ? stopped : run.end;
    }
    parseTo(size);
    if (m_clusters.size() > kClusterCompactThreshold)
        compactClusters();
    finishChange();
}

void TerminalScreen::resize(int rows, int columns)
{
    rows = std::clamp(rows, 1, kMaxRows);
    columns = std::clamp(columns, 1, kMaxColumns);
    if (rows == m_rows && columns == m_columns)
        return;
    vterm_set_size(m_vt, rows, columns);
    finishChange();
    Q_EMIT sizeChanged(m_columns, m_rows);
}

void TerminalScreen::setScrollbackLimit(int lines)
{
    m_scrollback.setLimit(lines);
    m_anyDirty = true;
    finishChange();
}

void TerminalScreen::lineText(int line, TerminalLineText &out) const
{
    if (line < m_scrollback.size())
        m_scrollback.lineText(line, out);
    else if (line - m_scrollback.size() < m_rows)
        screenRowText(line - m_scrollback.size(), out);
    else
        out.clear();
}

QString TerminalScreen::plainLine(int line) const
{
    TerminalLineText text;
    lineText(line, text);
    qsizetype end = text.text.size();
    while (end > 0 && text.text.at(end - 1) == QLatin1Char(' '))
        --end;
    text.text.truncate(end);
    return text.text;
}

bool TerminalScreen::bracketedPaste() const
{
    // libvterm keeps the mode to itself; it shows in whether starting a paste writes the bracket.
    auto *screen = const_cast<TerminalScreen *>(this);
    const qsizetype before = screen->m_pendingOutput.size();
    vterm_keyboard_start_paste(m_vt);
    const bool bracketed = screen->m_pendingOutput.size() > before;
    screen->m_pendingOutput.truncate(before);
    return bracketed;
}

int TerminalScreen::takeDamage(std::vector<uint8_t> &rows)
{
    rows.resize(size_t(m_rows), 0);
    for (size_t i = 0; i < m_dirty.size(); ++i) {
        if (m_dirty[i]) {
            rows[i] = 1;
            m_dirty[i] = 0;
        }
    }
    m_anyDirty = false;
    m_damageSignalled = false;
    return std::exchange(m_scrolledLines, 0);
}

void TerminalScreen::sendText(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    appendOutput(bytes.constData(), size_t(bytes.size()));
    finishChange();
}

void TerminalScreen::paste(const QString &text)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    normalised.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    // Pasted text must not be able to end the paste early and type the rest as keys.
    normalised.remove(QStringLiteral("\x1b[201~"));
    vterm_keyboard_start_paste(m_vt);
    const QByteArray bytes = normalised.toUtf8();
    appendOutput(bytes.constData(), size_t(bytes.size()));
    vterm_keyboard_end_paste(m_vt);
    finishChange();
}

void TerminalScreen::focusChanged(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    if (focused)
        vterm_state_focus_in(m_state);
    else
        vterm_state_focus_out(m_state);
    finishChange();
}

void TerminalScreen::clear()
{
    const int cursorRow = std::clamp(m_cursor.y(), 0, m_rows - 1);
    m_clearedLines += uint64_t(m_scrollback.size() + cursorRow);
    m_scrollback.clear();
    m_glyphRow = -1;
    Buffer &buffer = active();
    std::rotate(buffer.rowMap.begin(), buffer.rowMap.begin() + cursorRow, buffer.rowMap.end());
    for (int row = 1; row < m_rows; ++row) {
        fillCells(buffer.row(row, m_columns), m_columns, TerminalCell());
        buffer.isWrapped(row) = false;
        buffer.usedOf(row) = 0;
    }
    buffer.isWrapped(0) = false;
    markDirty(0, m_rows);
    const QByteArray home = "\x1b[1;" + QByteArray::number(m_cursor.x() + 1) + 'H';
    writeToParser(home.constData(), size_t(home.size()));
    finishChange();
}

size_t TerminalScreen::modelBytes() const
{
    size_t bytes = sizeof(*this);
    for (const Buffer *buffer : {&m_mainBuffer, &m_altBuffer})
        bytes += buffer->cells.capacity() * sizeof(TerminalCell) + buffer->rowMap.capacity() * sizeof(int) +
            buffer->wrapped.capacity() + buffer->used.capacity() * sizeof(uint16_t);
    bytes += m_dirty.capacity() + size_t(m_pendingOutput.capacity());
    return bytes + m_scrollback.memoryBytes() + m_styles.memoryBytes() + m_clusters.memoryBytes();
}

// ---- libvterm state callbacks

void TerminalScreen::putGlyph(const uint32_t *chars, int width, int row, int column)
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        return;
    Buffer &buffer = active();
    if (row != m_glyphRow) {
        m_glyphCells = buffer.row(row, m_columns);
        m_glyphUsed = &buffer.usedOf(row);
        m_glyphRow = row;
    }
    TerminalCell *cells = m_glyphCells;
    // A wide combining mark adds its width to the glyph's in the parser, which may then end at the edge.
    const int end = column + std::max(width, 1);
    width = column + 1 < m_columns ? std::clamp(width, 1, 2) : 1;
    if (cells[column].ch == TerminalCell::kWideTail || cells[column].isWide())
        breakWideAt(cells, column);
    if (width == 2)
        breakWideAt(cells, column + 1);
    *m_glyphUsed = std::max(*m_glyphUsed, uint16_t(column + width));

    m_lastGlyphLength = 0;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && chars[i]; ++i)
        m_lastGlyph[size_t(m_lastGlyphLength++)] = char32_t(chars[i]);
    const uint32_t ch = chars[1] ? addCluster(chars) : chars[0];
    const uint16_t style = penStyle();
    cells[column] = {ch, style, uint16_t(width == 2 ? TerminalCell::kWide : 0)};
    if (width == 2)
        cells[column + 1] = {TerminalCell::kWideTail, style, 0};

    if (column == 0 && m_wrapRow >= 0 && row == m_wrapRow + 1)
        buffer.isWrapped(m_wrapRow) = true;
    // Ending in the last column, or one short of it (a wide character that does not fit wraps early).
    m_wrapRow = end >= m_columns - 1 ? row : -1;
    m_wrapColumn = column;
    m_dirty[size_t(row)] = 1;
    m_anyDirty = true;
}

uint32_t TerminalScreen::addCluster(const uint32_t *chars)
{
    std::u32string cluster;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && chars[i]; ++i)
        cluster.push_back(chars[i]);
    return m_clusters.add(std::move(cluster));
}

void TerminalScreen::moveCursor(int row, int column, bool)
{
    // After a glyph at the edge the parser leaves the cursor on it (a wide one starts a column short of
    // the edge); any other place means the next glyph does not continue the row.
    if (m_wrapRow >= 0 && (row != m_wrapRow || column < m_wrapColumn))
        m_wrapRow = -1;
    markDirty(m_cursor.y());
    m_cursor = QPoint(std::clamp(column, 0, m_columns - 1), std::clamp(row, 0, m_rows - 1));
    markDirty(m_cursor.y());
}

void TerminalScreen::scrollRect(int top, int bottom, int left, int right, int downward, int rightward)
{
    top = std::clamp(top, 0, m_rows);
    bottom = std::clamp(bottom, top, m_rows);
    if (bottom == top || (downward == 0 && rightward == 0))
        return;
    if (left != 0 || right != m_columns || rightward != 0) {
        VTermRect rect {top, bottom, left, right};
        vterm_scroll_rect(rect, downward, rightward, &Callbacks::moverect, &Callbacks::erase, this);
        return;
    }

    Buffer &buffer = active();
    m_glyphRow = -1;
    const int height = bottom - top;
    const int count = std::min(std::abs(downward), height);
    const uint16_t blankStyle = eraseStyle();
    auto first = buffer.rowMap.begin() + top;
    auto last = buffer.rowMap.begin() + bottom;
    if (downward > 0) {
        if (top == 0 && !m_alternate) {
            for (int row = 0; row < count; ++row)
                m_scrollback.push({buffer.row(row, m_columns), size_t(buffer.usedOf(row))}, m_clusters,
                                  buffer.isWrapped(row));
            m_scrolledLines += count;
        }
        std::rotate(first, first + count, last);
        for (int row = bottom - count; row < bottom; ++row) {
            fillCells(buffer.row(row, m_columns), m_columns, TerminalCell {0, blankStyle, 0});
            buffer.isWrapped(row) = false;
            buffer.usedOf(row) = blankStyle ? uint16_t(m_columns) : 0;
        }
        if (m_wrapRow >= top && m_wrapRow < bottom)
            m_wrapRow = m_wrapRow - count >= top ? m_wrapRow - count : -1;
    } else {
        std::rotate(first, last - count, last);
        for (int row = top; row < top + count; ++row) {
            fillCells(buffer.row(row, m_columns), m_columns, TerminalCell {0, blankStyle, 0});
            buffer.isWrapped(row) = false;
            buffer.usedOf(row) = blankStyle ? uint16_t(m_columns) : 0;
        }
        m_wrapRow = -1;
    }
    markDirty(top, bottom);
}

void TerminalScreen::copyRect(int destTop, int destLeft, int srcTop, int srcLeft, int height, int width)
{
    Buffer &buffer = active();
    if (height <= 0 || width <= 0)
        return;
    const bool upwards = destTop <= srcTop;
    for (int i = 0; i < height; ++i) {
        const int offset = upwards ? i : height - 1 - i;
        const int destRow = destTop + offset;
        const int srcRow = srcTop + offset;
        if (destRow < 0 || destRow >= m_rows || srcRow < 0 || srcRow >= m_rows)
            continue;
        TerminalCell *dest = buffer.row(destRow, m_columns);
        std::memmove(dest + destLeft, buffer.row(srcRow, m_columns) + srcLeft,
                     size_t(width) * sizeof(TerminalCell));
        uint16_t &used = buffer.usedOf(destRow);
        used = std::max(used, uint16_t(destLeft + width));
        // Halves of wide characters cut at the edges become blanks.
        if (dest[destLeft].isWideTail())
            dest[destLeft] = TerminalCell {0, dest[destLeft].style, 0};
        const int lastColumn = destLeft + width - 1;
        if (dest[lastColumn].isWide() && (lastColumn + 1 >= m_columns || !dest[lastColumn + 1].isWideTail()))
            dest[lastColumn] = TerminalCell {0, dest[lastColumn].style, 0};
        markDirty(destRow);
    }
}

void TerminalScreen::erase(int top, int bottom, int left, int right)
{
    top = std::clamp(top, 0, m_rows);
    bottom = std::clamp(bottom, top, m_rows);
    left = std::clamp(left, 0, m_columns);
    right = std::clamp(right, left, m_columns);
    if (left == right)
        return;
    Buffer &buffer = active();
    const TerminalCell blank {0, eraseStyle(), 0};
    for (int row = top; row < bottom; ++row) {
        TerminalCell *cells = buffer.row(row, m_columns);
        breakWideAt(cells, left);
        if (right < m_columns)
            breakWideAt(cells, right);
        fillCells(cells + left, right - left, blank);
        if (right == m_columns)
            buffer.isWrapped(row) = false;
        uint16_t &used = buffer.usedOf(row);
        if (blank.style != 0)
            used = std::max(used, uint16_t(right));
        else if (right >= used)
            used = std::min(used, uint16_t(left));
    }
    markDirty(top, bottom);
}

void TerminalScreen::setPenAttribute(int attribute, const void *value)
{
    const auto &v = *static_cast<const VTermValue *>(value);
    switch (attribute) {
    case VTERM_ATTR_BOLD:
        m_pen.setFlag(TerminalStyle::Bold, v.boolean);
        break;
    case VTERM_ATTR_UNDERLINE:
        m_pen.setUnderline(v.number);
        break;
    case VTERM_ATTR_ITALIC:
        m_pen.setFlag(TerminalStyle::Italic, v.boolean);
        break;
    case VTERM_ATTR_BLINK:
        m_pen.setFlag(TerminalStyle::Blink, v.boolean);
        break;
    case VTERM_ATTR_REVERSE:
        m_pen.setFlag(TerminalStyle::Reverse, v.boolean);
        break;
    case VTERM_ATTR_STRIKE:
        m_pen.setFlag(TerminalStyle::Strike, v.boolean);
        break;
    case VTERM_ATTR_FONT:
        m_pen.setFont(v.number);
        break;
    case VTERM_ATTR_FOREGROUND:
        m_pen.setForeground(toColor(v.color));
        break;
    case VTERM_ATTR_BACKGROUND:
        m_pen.setBackground(toColor(v.color));
        break;
    default:
        return;
    }
    m_penId = m_eraseId = -1;
}

bool TerminalScreen::setProperty(int property, const void *value)
{
    const auto &v = *static_cast<const VTermValue *>(value);
    switch (property) {
    case VTERM_PROP_CURSORVISIBLE:
        m_cursorVisible = v.boolean;
        markDirty(m_cursor.y());
        break;
    case VTERM_PROP_CURSORBLINK:
        m_cursorBlink = v.boolean;
        break;
    case VTERM_PROP_ALTSCREEN:
        if (bool(v.boolean) != m_alternate) {
            m_alternate = v.boolean;
            m_glyphRow = -1;
            if (m_alternate)
                m_altBuffer.reset(m_rows, m_columns);
            m_wrapRow = -1;
            markDirty(0, m_rows);
        }
        break;
    case VTERM_PROP_TITLE:
        m_title = QString::fromUtf8(v.string ? v.string : "");
        m_titlePending = true;
        return true;
    case VTERM_PROP_REVERSE:
        m_reverse = v.boolean;
        markDirty(0, m_rows);
        break;
    case VTERM_PROP_CURSORSHAPE:
        m_cursorShape = v.number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? TerminalCursorShape::Underline
            : v.number == VTERM_PROP_CURSORSHAPE_BAR_LEFT            ? TerminalCursorShape::Bar
                                                                     : TerminalCursorShape::Block;
        markDirty(m_cursor.y());
        break;
    case VTERM_PROP_MOUSE:
        m_mouseMode = v.number == VTERM_PROP_MOUSE_CLICK ? TerminalMouseMode::Click
            : v.number == VTERM_PROP_MOUSE_DRAG          ? TerminalMouseMode::Drag
            : v.number == VTERM_PROP_MOUSE_MOVE          ? TerminalMouseMode::Move
                                                         : TerminalMouseMode::None;
        break;
    default:
        return true;
    }
    m_modesPending = true;
    return true;
}

void TerminalScreen::resizeGrid(int rows, int columns, int &cursorRowDelta)
{
    const int oldRows = m_rows;
    const int oldColumns = m_columns;
    const int cursorRow = std::clamp(m_cursor.y(), 0, oldRows - 1);

    auto resizeBuffer = [&](Buffer &buffer, bool isMain, bool isActive) {
        int first = 0;
        int last = oldRows;
        int lastUsed = oldRows - 1;
        while (lastUsed > 0 && rowIsBlank(buffer.row(lastUsed, oldColumns), oldColumns))
            --lastUsed;
        const int keepBelow = isActive ? cursorRow : lastUsed;
        // Blank rows under the cursor go first, then rows off the top (into the scroll-back).
        while (last - first > rows && last - 1 > keepBelow)
            --last;
        int pushed = 0;
        while (last - first > rows) {
            if (isMain)
                m_scrollback.push({buffer.row(first, oldColumns), size_t(buffer.usedOf(first))}, m_clusters,
                                  buffer.isWrapped(first));
            ++first;
            ++pushed;
        }
        Buffer resized;
        resized.reset(rows, columns);
        int popped = 0;
        if (isMain && isActive) {
            popped = std::min(rows - (last - first), m_scrollback.size());
            for (int row = popped - 1; row >= 0; --row) {
                bool wrapped = false;
                m_scrollback.popNewest({resized.row(row, columns), size_t(columns)}, m_clusters, wrapped);
                resized.isWrapped(row) = wrapped;
                resized.usedOf(row) = uint16_t(columns);
            }
        }
        const int copyColumns = std::min(oldColumns, columns);
        for (int row = first; row < last; ++row) {
            const int target = popped + row - first;
            TerminalCell *dest = resized.row(target, columns);
            std::copy_n(buffer.row(row, oldColumns), copyColumns, dest);
            if (dest[copyColumns - 1].isWide() && copyColumns < oldColumns && copyColumns == columns)
                dest[copyColumns - 1] = TerminalCell {0, dest[copyColumns - 1].style, 0};
            resized.isWrapped(target) = buffer.isWrapped(row) && columns == oldColumns;
            resized.usedOf(target) = std::min(buffer.usedOf(row), uint16_t(columns));
        }
        buffer = std::move(resized);
        if (isMain && pushed > 0)
            m_scrolledLines += pushed;
        return popped - pushed;
    };

    const int mainDelta = resizeBuffer(m_mainBuffer, true, !m_alternate);
    const int altDelta = resizeBuffer(m_altBuffer, false, m_alternate);
    cursorRowDelta = m_alternate ? altDelta : mainDelta;

    m_rows = rows;
    m_columns = columns;
    m_cursor =
        QPoint(std::min(m_cursor.x(), columns - 1), std::clamp(cursorRow + cursorRowDelta, 0, rows - 1));
    m_wrapRow = -1;
    m_glyphRow = -1;
    m_dirty.assign(size_t(rows), 0);
    markDirty(0, rows);
}

void TerminalScreen::parse(const char *bytes, size_t length)
{
    while (length > 0) {
        bool pass = true;
        const size_t taken = m_scanner.scan(bytes, length, pass);
        if (pass) {
            writeToParser(bytes, taken);
            m_scanner.writeEnded();
        }
        else if (m_scanner.takeAbort())
            writeToParser("\x18", 1); // CAN: the parser leaves the sequence it was reading
        if (const int times = m_scanner.takeRepeat())
            repeatLastGlyph(times);
        bytes += taken;
        length -= taken;
    }
}

void TerminalScreen::repeatLastGlyph(int times)
{
    if (m_lastGlyphLength == 0)
        return;
    // As if the program had printed it again; never more than a screenful.
    times = std::min(times, m_rows * m_columns);
    const QByteArray glyph = QString::fromUcs4(m_lastGlyph.data(), m_lastGlyphLength).toUtf8();
    writeToParser(glyph.repeated(times).constData(), size_t(glyph.size()) * size_t(times));
    m_scanner.writeEnded();
}

void TerminalScreen::writeToParser(const char *bytes, size_t length)
{
    if (length > 0)
        vterm_input_write(m_vt, bytes, length);
}

size_t TerminalScreen::writePlainRun(const char *data, size_t from, size_t stop, const PlainSgrs *sgrs, int row,
                                     int column)
{
    Buffer &buffer = active();
    TerminalCell *cells = buffer.row(row, m_columns);
    const TerminalStyle parserPen = m_pen;
    const int first = column;
    int lastGlyphColumn = column;
    uint16_t style = penStyle();
    size_t at = from;
    int kept = 0;
    while (at < stop) {
        if (data[at] == '\x1b') {
            const int known = sgrs ? sgrs->count : 0;
            while (kept < known && sgrs->entries[kept].at < at)
                ++kept;
            SgrChange change;
            size_t length = 0;
            if (kept < known && sgrs->entries[kept].at == at) {
                change = sgrs->entries[kept].change;
                length = sgrs->entries[kept].length;
            } else {
                length = readPlainSgr(data + at, stop - at, change);
            }
            if (length == 0)
                break;
            at += length;
            const TerminalStyle before = m_pen;
            m_pen = change.appliedTo(m_pen);
            if (m_pen != before) {
                m_penId = m_eraseId = -1;
                style = penStyle();
            }
            continue;
        }
        const auto lead = uint8_t(data[at]);
        if (lead < 0x80) {
            // A stretch of ASCII at once. Only the wide characters it cuts at its ends lose their other
            // half; the ones inside it are overwritten whole.
            const size_t room = std::min(stop - at, size_t(std::max(m_columns - 1 - column, 0)));
            size_t count = room;
            if (sgrs) {
                count = 0;
                while (count < room && uint8_t(data[at + count]) < 0x80 && data[at + count] != '\x1b')
                    ++count;
            }
            if (count == 0)
                break;
            const int last = column + int(count) - 1;
            if (cells[column].isWideTail() || cells[column].isWide())
                breakWideAt(cells, column);
            if (cells[last].isWideTail() || cells[last].isWide())
                breakWideAt(cells, last);
            for (size_t i = 0; i < count; ++i)
                cells[column + int(i)] = {uint8_t(data[at + i]), style, 0};
            lastGlyphColumn = last;
            column = last + 1;
            at += count;
            continue;
        }
        // The run was measured: a byte from 0x80 on starts a wide glyph of three or four bytes.
        const auto *bytes = reinterpret_cast<const uint8_t *>(data + at);
        const size_t length = lead >= 0xf0 ? 4 : 3;
        const uint32_t ch = length == 4
            ? uint32_t(lead & 0x07) << 18 | uint32_t(bytes[1] & 0x3f) << 12 | uint32_t(bytes[2] & 0x3f) << 6 |
                (bytes[3] & 0x3f)
            : uint32_t(lead & 0x0f) << 12 | uint32_t(bytes[1] & 0x3f) << 6 | (bytes[2] & 0x3f);
        // Glyphs stop short of the last column, where the parser's wrapping starts.
        if (column + 2 > m_columns - 1)
            break;
        if (cells[column].isWideTail() || cells[column].isWide() || cells[column + 1].isWideTail() ||
            cells[column + 1].isWide()) {
            if (cells[column].isWideTail() || cells[column].isWide())
                breakWideAt(cells, column);
            if (cells[column + 1].isWideTail() || cells[column + 1].isWide())
                breakWideAt(cells, column + 1);
        }
        cells[column] = {ch, style, TerminalCell::kWide};
        cells[column + 1] = {TerminalCell::kWideTail, style, 0};
        lastGlyphColumn = column;
        column += 2;
        at += length;
    }

    std::string tell;
    if (column > first) {
        uint16_t &used = buffer.usedOf(row);
        used = std::max(used, uint16_t(column));
        if (first == 0 && m_wrapRow >= 0 && row == m_wrapRow + 1)
            buffer.isWrapped(m_wrapRow) = true;
        m_wrapRow = column >= m_columns - 1 ? row : -1;
        m_wrapColumn = lastGlyphColumn;
        m_dirty[size_t(row)] = 1;
        m_anyDirty = true;
        tell = "\x1b[" + std::to_string(column - first) + "C";
    }
    // The parser's pen follows ours only now, before it reads anything else.
    appendSgrChange(tell, parserPen, m_pen);
    writeToParser(tell.data(), tell.size());
    m_scanner.writeEnded();
    return at;
}

void TerminalScreen::appendOutput(const char *bytes, size_t length)
{
    m_pendingOutput.append(bytes, qsizetype(length));
}

// ---- helpers

uint16_t TerminalScreen::penStyle()
{
    if (m_penId < 0)
        m_penId = m_styles.intern(m_pen);
    return uint16_t(m_penId);
}

uint16_t TerminalScreen::eraseStyle()
{
    if (m_eraseId < 0) {
        TerminalStyle blank;
        blank.setBackground(m_pen.background());
        m_eraseId = m_styles.intern(blank);
    }
    return uint16_t(m_eraseId);
}

void TerminalScreen::markDirty(int row)
{
    if (row >= 0 && row < int(m_dirty.size())) {
        m_dirty[size_t(row)] = 1;
        m_anyDirty = true;
    }
}

void TerminalScreen::markDirty(int top, int bottom)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, int(m_dirty.size()));
    if (top >= bottom)
        return;
    std::fill(m_dirty.begin() + top, m_dirty.begin() + bottom, 1);
    m_anyDirty = true;
}

void TerminalScreen::breakWideAt(TerminalCell *row, int column)
{
    if (column < 0 || column >= m_columns)
        return;
    // Only a real pair is broken: after moved or erased cells a half may have lost its other half, and
    // the cell beside it is then someone else's.
    TerminalCell &cell = row[column];
    if (cell.isWideTail()) {
        if (column > 0 && row[column - 1].isWide())
            row[column - 1] = TerminalCell {0, row[column - 1].style, 0};
        cell = TerminalCell {0, cell.style, 0};
    } else if (cell.isWide()) {
        if (column + 1 < m_columns && row[column + 1].isWideTail())
            row[column + 1] = TerminalCell {0, row[column + 1].style, 0};
        cell.flags &= ~TerminalCell::kWide;
    }
}

void TerminalScreen::screenRowText(int row, TerminalLineText &out) const
{
    out.clear();
    const Buffer &buffer = active();
    const TerminalCell *cells = buffer.row(row, m_columns);
    out.text.reserve(m_columns);
    out.cellStart.resize(size_t(m_columns) + 1);
    for (int column = 0; column < m_columns; ++column) {
        const TerminalCell &cell = cells[column];
        out.cellStart[size_t(column)] = uint16_t(out.text.size());
        appendCellText(out.text, cell, m_clusters);
        if (out.runs.empty() || out.runs.back().style != cell.style)
            out.runs.push_back({uint16_t(column), 0, cell.style});
        ++out.runs.back().length;
    }
    out.cellStart[size_t(m_columns)] = uint16_t(out.text.size());
    out.wrapped = buffer.isWrapped(row);
}

void TerminalScreen::compactClusters()
{
    TerminalClusters kept;
    for (Buffer *buffer : {&m_mainBuffer, &m_altBuffer})
        for (TerminalCell &cell : buffer->cells)
            if (cell.isCluster())
                cell.ch = kept.add(m_clusters.at(cell.ch));
    m_clusters.swap(kept);
}

void TerminalScreen::flushOutput()
{
    if (m_pendingOutput.isEmpty())
        return;
    const QByteArray bytes = std::exchange(m_pendingOutput, QByteArray());
    if (m_output)
        m_output(bytes);
}

void TerminalScreen::finishChange()
{
    flushOutput();
    if (std::exchange(m_titlePending, false))
        Q_EMIT titleChanged(m_title);
    if (std::exchange(m_modesPending, false))
        Q_EMIT modesChanged();
    if (std::exchange(m_bellPending, false))
        Q_EMIT bell();
    if (m_anyDirty && !m_damageSignalled) {
        m_damageSignalled = true;
        Q_EMIT damaged();
    }
}

} // namespace brivane::client
