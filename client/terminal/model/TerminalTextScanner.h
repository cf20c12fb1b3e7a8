#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace brivane::client {

// Follows the output byte by byte alongside the parser, to tell when a run of plain text (printable ASCII,
// wide characters, common SGR sequences) may be written straight into the cells: the parser is between
// sequences, no UTF-8 character is half read, and nothing the program set changes where or how such text
// lands (insert mode, left and right margins, a national or graphics character set, double-width lines).
//
// What it cannot be sure of — a saved cursor restored over changed character sets, a malformed string —
// closes the shortcut until a reset makes the state known again. A closed shortcut only costs speed.
//
// It also keeps from the parser two things libvterm 0.1.4 cannot take. A control sequence with more than
// 16 parameters overruns its argument array, and the next byte crashes it: such a sequence is dropped
// from its 17th parameter on. A repeat (REP, CSI n b) loops forever when no glyph came before it: the
// screen repeats the last glyph itself. In both cases the parser is told to abandon the part it saw.
class TerminalTextScanner
{
public:
    static constexpr int kMaxParameters = 16;

    // Reads bytes up to the first one that is treated unlike the ones before it, and returns how many it
    // read: `pass` tells whether they go to the parser or are dropped.
    size_t scan(const char *bytes, size_t length, bool &pass);
    // The parser's text callback ends with every write: the next text it reads starts a new run.
    void writeEnded() { m_inUtf8Text = false; }
    // Whether the parser must now be told to abandon the sequence being dropped; asks only once.
    bool takeAbort() { return std::exchange(m_abortPending, false); }
    // How many times the last glyph is to be repeated, once, after a dropped repeat sequence.
    int takeRepeat() { return std::exchange(m_repeat, 0); }

    // Plain text at this point may bypass the parser.
    bool plainTextOpen() const
    {
        return m_state == State::Ground && m_utf8Pending == 0 && plainModes();
    }
    // Whether the modes alone allow it, wherever the parser stands.
    bool plainModes() const
    {
        return !m_insert && !m_sideMargins && !m_doubleWidthLines && !m_uncertain && m_singleShift == 0 &&
            m_charsets[m_glSet] == 'B';
    }

private:
    enum class State : uint8_t { Ground, Escape, Csi, CsiDropped, String, StringEscape };

    bool passes(uint8_t byte) const;
    // A byte of text from 0x80 on, read as UTF-8.
    void utf8Text(uint8_t byte);
    void step(uint8_t byte);
    void escapeFinal(uint8_t byte);
    void csiFinal(uint8_t byte);
    void setModes(bool privateModes, bool on);
    void saveCursor();
    void restoreCursor();
    void reset();

    struct Saved
    {
        char charsets[4];
        uint8_t glSet;
    };

    State m_state = State::Ground;
    // libvterm decodes a run of text that starts past ASCII as UTF-8 to its end, ASCII included, and
    // turns a character cut short by ASCII into U+FFFD. Where else such a character shows up is not
    // something to rely on: while one may be pending, plain text takes the parser's path.
    bool m_inUtf8Text = false;
    uint8_t m_utf8Pending = 0;

    // The sequence being read: its first intermediate byte, private marker and parameters.
    uint8_t m_intermediate = 0;
    uint8_t m_leader = 0;
    bool m_abortPending = false;
    int m_repeat = 0;
    int m_paramCount = 0;
    int m_params[kMaxParameters] = {};

    bool m_insert = false;
    bool m_sideMargins = false;
    bool m_doubleWidthLines = false;
    bool m_uncertain = false;
    char m_charsets[4] = {'B', 'B', 'B', 'B'};
    uint8_t m_glSet = 0;
    uint8_t m_singleShift = 0;
    Saved m_saved = {{'B', 'B', 'B', 'B'}, 0};
};

} // namespace brivane::client
