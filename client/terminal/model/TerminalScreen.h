#pragma once

#include "model/TerminalLine.h"
#include "model/TerminalScrollback.h"
#include "model/TerminalStyle.h"
#include "model/TerminalTextScanner.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QPoint>
#include <QString>

#include <array>
#include <functional>
#include <vector>

struct VTerm;
struct VTermState;

namespace brivane::client {

struct PlainSgrs;

enum class TerminalCursorShape { Block, Underline, Bar };
// What mouse events the program asked for.
enum class TerminalMouseMode { None, Click, Drag, Move };
enum class TerminalMouseButton { Left = 1, Middle = 2, Right = 3, WheelUp = 4, WheelDown = 5 };

// The terminal emulator's model, without any widget: libvterm parses the output and keeps the terminal
// state (modes, cursor, pen); this class keeps the cells. The screen is a ring of rows, so a scroll costs a
// few index moves instead of copying the screen, lines that scroll off the top of the main screen go to
// a compact scroll-back, and changes are collected as dirty rows for the painter to fetch once per frame.
//
// Lines are numbered from the oldest scroll-back line (0) to the last screen row (lineCount() - 1); a
// line keeps its number while output scrolls, until the scroll-back ring drops lines off its front.
// `lineId = droppedLines() + line` is a number that never changes.
class TerminalScreen : public QObject
{
    Q_OBJECT
public:
    using OutputHandler = std::function<void(QByteArrayView bytes)>;

    static constexpr int kMaxColumns = 2048;
    static constexpr int kMaxRows = 1024;

    explicit TerminalScreen(int rows = 24, int columns = 120,
                            int scrollbackLimit = TerminalScrollback::kDefaultLimit,
                            QObject *parent = nullptr);
    ~TerminalScreen() override;

    // Output of the program. Any answer the terminal owes (device attributes, cursor reports) goes to the
    // output handler before this returns.
    void feed(QByteArrayView bytes);
    // Runs of plain text — printable ASCII, wide characters, common colour and attribute changes — are
    // written straight into the cells when nothing the program set makes the parser place them
    // differently; turned off, every byte goes through the parser (for comparisons).
    void setPlainTextShortcut(bool on) { m_plainTextShortcut = on; }

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    // Sizes are clamped to at least 1 × 1. No reflow: rows keep their cells, cut or padded.
    void resize(int rows, int columns);

    // Lines
    int scrollbackLines() const { return m_scrollback.size(); }
    int scrollbackLimit() const { return m_scrollback.limit(); }
    void setScrollbackLimit(int lines);
    uint64_t droppedLines() const { return m_scrollback.droppedLines() + m_clearedLines; }
    int lineCount() const { return m_scrollback.size() + m_rows; }
    void lineText(int line, TerminalLineText &out) const;
    QString plainLine(int line) const; // without trailing blanks
    const TerminalStyle &style(uint16_t id) const { return m_styles.style(id); }
    size_t styleCount() const { return m_styles.size(); }

    // Cursor and what the program set
    QPoint cursor() const { return m_cursor; } // x = column, y = screen row
    bool cursorVisible() const { return m_cursorVisible; }
    bool cursorBlinks() const { return m_cursorBlink; }
    TerminalCursorShape cursorShape() const { return m_cursorShape; }
    QString title() const { return m_title; }
    TerminalMouseMode mouseMode() const { return m_mouseMode; }
    bool alternateScreen() const { return m_alternate; }
    bool reverseVideo() const { return m_reverse; }
    bool bracketedPaste() const;

    // Damage: rows of the screen changed since the last take.
    bool hasDamage() const { return m_anyDirty; }
    // Marks the changed rows in `rows` (resized to rows(), entries set to 1, never cleared) and forgets them.
    // Returns how many lines scrolled into the scroll-back meanwhile.
    int takeDamage(std::vector<uint8_t> &rows);

    // Input, turned into the bytes the program reads and passed to the output handler.
    void setOutputHandler(OutputHandler handler) { m_output = std::move(handler); }
    // A key as Qt names it. False when the key means nothing to a terminal (a lone modifier).
    bool sendKey(int key, Qt::KeyboardModifiers modifiers, const QString &text);
    void sendText(const QString &text);
    // Pasted text: wrapped in the paste brackets when the program asked for them; line breaks become CR.
    void paste(const QString &text);
    // Mouse reports, sent only while the program asked for them; row and column are on the screen.
    void mouseButton(TerminalMouseButton button, bool pressed, int row, int column,
                     Qt::KeyboardModifiers modifiers);
    void mouseMove(int row, int column, Qt::KeyboardModifiers modifiers);
    void focusChanged(bool focused);

    // Empties the scroll-back and the screen except the cursor's line, which becomes the first row.
    void clear();

    // Memory held by the screen cells, the scroll-back and the tables, by this model's own count.
    size_t modelBytes() const;

Q_SIGNALS:
    // Once per feed (or other change) that left something to repaint.
    void damaged();
    void titleChanged(const QString &title);
    void bell();
    void modesChanged();
    void sizeChanged(int columns, int rows);

private:
    struct Buffer
    {
        std::vector<TerminalCell> cells; // rows × columns, by physical row
        std::vector<int> rowMap; // screen row → physical row
        std::vector<uint8_t> wrapped; // by physical row
        std::vector<uint16_t> used; // by physical row: no cell from here on was written or coloured
        TerminalCell *row(int screenRow, int columns)
        {
            return cells.data() + size_t(rowMap[size_t(screenRow)]) * size_t(columns);
        }
        const TerminalCell *row(int screenRow, int columns) const
        {
            return cells.data() + size_t(rowMap[size_t(screenRow)]) * size_t(columns);
        }
        bool &isWrapped(int screenRow)
        {
            return reinterpret_cast<bool &>(wrapped[size_t(rowMap[size_t(screenRow)])]);
        }
        bool isWrapped(int screenRow) const { return wrapped[size_t(rowMap[size_t(screenRow)])]; }
        uint16_t &usedOf(int screenRow) { return used[size_t(rowMap[size_t(screenRow)])]; }
        void reset(int rows, int columns);
    };
    struct Callbacks;

    // libvterm state callbacks
    void putGlyph(const uint32_t *chars, int width, int row, int column);
    [[gnu::noinline]] uint32_t addCluster(const uint32_t *chars);
    void moveCursor(int row, int column, bool visible);
    void scrollRect(int top, int bottom, int left, int right, int downward, int rightward);
    void copyRect(int destTop, int destLeft, int srcTop, int srcLeft, int height, int width);
    void erase(int top, int bottom, int left, int right);
    void setPenAttribute(int attribute, const void *value);
    bool setProperty(int property, const void *value);
    void resizeGrid(int rows, int columns, int &cursorRowDelta);
    void appendOutput(const char *bytes, size_t length);
    // Output through the scanner to the parser.
    void parse(const char *bytes, size_t length);
    void writeToParser(const char *bytes, size_t length);
    void repeatLastGlyph(int times);
    // Writes the glyphs of a measured plain run from `from` at the cursor, as the parser would one at a time,
    // and takes its SGR sequences into the pen; stops at `stop` or before the last column, at a glyph.
    // Then moves the parser's cursor past the glyphs and gives it the pen. Returns where it stopped.
    // `sgrs` holds what SGR sequences in the run do, as far as they were read before; none for a run of
    // printable ASCII alone.
    size_t writePlainRun(const char *data, size_t from, size_t stop, const PlainSgrs *sgrs, int row, int column);

    Buffer &active() { return m_alternate ? m_altBuffer : m_mainBuffer; }
    const Buffer &active() const { return m_alternate ? m_altBuffer : m_mainBuffer; }
    uint16_t penStyle();
    uint16_t eraseStyle();
    void markDirty(int row);
    void markDirty(int top, int bottom);
    void breakWideAt(TerminalCell *row, int column);
    void screenRowText(int row, TerminalLineText &out) const;
    void compactClusters();
    void flushOutput();
    void finishChange();

    VTerm *m_vt = nullptr;
    VTermState *m_state = nullptr;
    int m_rows;
    int m_columns;
    Buffer m_mainBuffer;
    Buffer m_altBuffer;
    TerminalScrollback m_scrollback;
    TerminalStyleTable m_styles;
    TerminalClusters m_clusters;
    uint64_t m_clearedLines = 0;

    TerminalStyle m_pen;
    int m_penId = -1;
    int m_eraseId = -1;

    QPoint m_cursor;
    bool m_cursorVisible = true;
    bool m_cursorBlink = true;
    TerminalCursorShape m_cursorShape = TerminalCursorShape::Block;
    QString m_title;
    TerminalMouseMode m_mouseMode = TerminalMouseMode::None;
    bool m_alternate = false;
    bool m_reverse = false;
    bool m_focused = false;

    // A glyph was just written in the last column: a glyph at the start of the next row continues it.
    int m_wrapRow = -1;
    int m_wrapColumn = 0; // where that glyph starts
    // The row glyphs went to last, while the row map stays as it is.
    int m_glyphRow = -1;
    TerminalCell *m_glyphCells = nullptr;
    uint16_t *m_glyphUsed = nullptr;

    std::vector<uint8_t> m_dirty;
    bool m_anyDirty = false;
    int m_scrolledLines = 0;
    bool m_bellPending = false;
    bool m_modesPending = false;
    bool m_titlePending = false;
    bool m_damageSignalled = false;

    TerminalTextScanner m_scanner;
    QByteArray m_heldBack; // the start of a character cut off at the end of the last output
    // What a repeat sequence repeats: the last glyph's characters.
    std::array<char32_t, 6> m_lastGlyph {};
    int m_lastGlyphLength = 0;
    bool m_plainTextShortcut = true;

    OutputHandler m_output;
    QByteArray m_pendingOutput;
    int m_changeDepth = 0;
};

} // namespace brivane::client
