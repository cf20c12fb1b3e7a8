#include "model/TerminalTextScanner.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace brivane::client {
namespace {

constexpr uint8_t kEsc = 0x1b;
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kSub = 0x1a;
constexpr uint8_t kBel = 0x07;
constexpr uint8_t kShiftOut = 0x0e;
constexpr uint8_t kShiftIn = 0x0f;
constexpr uint8_t kDel = 0x7f;

// How many continuation bytes a UTF-8 lead byte announces, as the parser's decoder counts them.
uint8_t utf8Continuations(uint8_t byte)
{
    if (byte >= 0xc0 && byte <= 0xdf)
        return 1;
    if (byte >= 0xe0 && byte <= 0xef)
        return 2;
    if (byte >= 0xf0 && byte <= 0xf7)
        return 3;
    if (byte >= 0xf8 && byte <= 0xfb)
        return 4;
    if (byte >= 0xfc && byte <= 0xfd)
        return 5;
    return 0;
}

} // namespace

size_t TerminalTextScanner::scan(const char *bytes, size_t length, bool &pass)
{
    const auto *data = reinterpret_cast<const uint8_t *>(bytes);
    pass = length == 0 || passes(data[0]);
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = data[i];
        // Plain text at ground state is by far the most common byte; keep its path short.
        if (m_state == State::Ground && byte >= 0x20 && byte != kDel) {
            if (!pass)
                return i;
            if (byte < kDel) {
                m_singleShift = 0;
                if (m_inUtf8Text)
                    m_utf8Pending = 0;
            } else {
                utf8Text(byte);
            }
            continue;
        }
        if (m_state == State::Csi && !m_intermediate) {
            if (byte >= '0' && byte <= '9') {
                if (m_paramCount == 0)
                    m_paramCount = 1;
                int &value = m_params[m_paramCount - 1];
                value = std::min(value * 10 + (byte - '0'), 100000);
                continue;
            }
            if (byte == ';' && m_paramCount > 0 && m_paramCount < kMaxParameters) {
                ++m_paramCount;
                continue;
            }
        }
        if (passes(byte) != pass)
            return i;
        step(byte);
    }
    return length;
}

void TerminalTextScanner::utf8Text(uint8_t byte)
{
    m_inUtf8Text = true;
    if (byte <= 0xbf) {
        if (m_utf8Pending)
            --m_utf8Pending;
    } else if (byte >= 0xfe) {
        m_utf8Pending = 1; // never UTF-8: assume the decoder is left waiting
    } else {
        m_utf8Pending = utf8Continuations(byte);
    }
    if (m_singleShift)
        m_uncertain = true;
}

bool TerminalTextScanner::passes(uint8_t byte) const
{
    if (m_state == State::CsiDropped)
        return byte == kEsc;
    if (m_state != State::Csi)
        return true;
    if (byte == 'b')
        return m_leader || m_intermediate;
    return !((byte == ';' || byte == ':') && m_paramCount >= kMaxParameters);
}

void TerminalTextScanner::step(uint8_t byte)
{
    if (m_state == State::CsiDropped && byte != kEsc) {
        if (byte == kCan || byte == kSub || (byte >= 0x40 && byte <= 0x7e))
            m_state = State::Ground;
        return;
    }
    if (byte < 0x20)
        m_inUtf8Text = false;
    if (byte == kCan || byte == kSub) {
        m_state = State::Ground;
        return;
    }
    if (byte == kEsc) {
        m_state = (m_state == State::String || m_state == State::StringEscape) ? State::StringEscape
                                                                               : State::Escape;
        m_intermediate = 0;
        return;
    }
    if (byte == 0 || byte == kDel) {
        // Ignored by the parser, except that a half-read character may now end unlike we expect.
        if (byte == kDel && m_state == State::Ground && m_inUtf8Text)
            m_uncertain = true;
        m_inUtf8Text = false;
        return;
    }
    if (byte < 0x20) {
        if (byte == kBel && (m_state == State::String || m_state == State::StringEscape)) {
            m_state = State::Ground;
            return;
        }
        // Other controls act without ending a sequence.
        if (m_state == State::Ground || m_state == State::Escape || m_state == State::Csi) {
            if (byte == kShiftOut)
                m_glSet = 1;
            else if (byte == kShiftIn)
                m_glSet = 0;
        }
        return;
    }

    switch (m_state) {
    case State::Ground:
        utf8Text(byte);
        break;
    case State::StringEscape:
        // An escape ends the string, whatever follows; the escape itself is read as usual.
        m_state = State::Escape;
        m_intermediate = 0;
        step(byte);
        break;
    case State::Escape:
        if (byte >= 0x20 && byte <= 0x2f) {
            if (m_intermediate)
                m_intermediate = 0xff; // more than one: nothing this scanner follows
            else
                m_intermediate = byte;
            break;
        }
        if (byte >= 0x80)
            break; // ignored while the escape waits for its final byte
        // libvterm opens these sequences even after intermediate bytes.
        if (byte == '[') {
            m_state = State::Csi;
            m_intermediate = 0;
            m_leader = 0;
            m_paramCount = 0;
            std::memset(m_params, 0, sizeof(m_params));
            break;
        }
        // Only operating system commands and device control strings are strings to libvterm 0.1.4;
        // the other string openers are ignored and what follows them is text.
        if (byte == ']' || byte == 'P') {
            m_state = State::String;
            break;
        }
        escapeFinal(byte);
        m_state = State::Ground;
        break;
    case State::Csi:
        if (byte >= '0' && byte <= '9') {
            if (m_intermediate) {
                m_state = State::Ground; // a parameter after an intermediate: not a sequence
                break;
            }
            if (m_paramCount == 0)
                m_paramCount = 1;
            int &value = m_params[m_paramCount - 1];
            value = std::min(value * 10 + (byte - '0'), 100000);
        } else if (byte == ';' || byte == ':') {
            if (m_intermediate) {
                m_state = State::Ground;
                break;
            }
            if (m_paramCount == 0)
                m_paramCount = 1;
            if (m_paramCount >= kMaxParameters) {
                m_state = State::CsiDropped;
                m_abortPending = true;
                break;
            }
            ++m_paramCount;
        } else if (byte >= 0x3c && byte <= 0x3f) {
            // Private markers come before any parameter; more than one is still a sequence.
            if (m_paramCount == 0 && !m_intermediate)
                m_leader = m_leader ? 0xff : byte;
            else
                m_state = State::Ground;
        } else if (byte >= 0x20 && byte <= 0x2f) {
            m_intermediate = m_intermediate ? 0xff : byte;
        } else if (byte >= 0x40 && byte <= 0x7e) {
            csiFinal(byte);
            m_state = State::Ground;
        } else {
            m_state = State::Ground;
        }
        break;
    case State::String:
    case State::CsiDropped:
        break;
    }
}

void TerminalTextScanner::escapeFinal(uint8_t byte)
{
    switch (m_intermediate) {
    case 0:
        switch (byte) {
        case '7':
            saveCursor();
            break;
        case '8':
            restoreCursor();
            break;
        case 'c':
            reset();
            break;
        case 'n':
            m_glSet = 2;
            break;
        case 'o':
            m_glSet = 3;
            break;
        case 'N':
            m_singleShift = 2;
            break;
        case 'O':
            m_singleShift = 3;
            break;
        default:
            break;
        }
        break;
    case '(':
    case ')':
    case '*':
    case '+':
        m_charsets[m_intermediate - '('] = char(byte);
        break;
    case '-':
    case '.':
    case '/':
        m_charsets[m_intermediate - ',' ] = '?'; // a 96-character set
        break;
    case '#':
        if (byte == '3' || byte == '4' || byte == '6')
            m_doubleWidthLines = true;
        break;
    case 0xff:
        m_uncertain = true;
        break;
    default:
        break;
    }
    if (m_intermediate && (byte == 'N' || byte == 'O'))
        m_singleShift = byte == 'N' ? 2 : 3; // whether the intermediate cancels the shift is not ours to know
}

void TerminalTextScanner::csiFinal(uint8_t byte)
{
    if (m_intermediate == '!' && byte == 'p' && !m_leader) {
        // A soft reset: which modes it resets is the parser's business.
        m_uncertain = true;
        return;
    }
    if (m_intermediate)
        return;
    if (byte == 'b' && !m_leader) {
        m_repeat = std::max(m_params[0], 1);
        m_abortPending = true;
        return;
    }
    if (byte == 'h' || byte == 'l') {
        if (m_leader == '?' || m_leader == 0)
            setModes(m_leader == '?', byte == 'h');
    } else if (byte == 's' && !m_leader && !m_sideMargins) {
        saveCursor();
    } else if (byte == 'u' && !m_leader) {
        restoreCursor();
    }
}

void TerminalTextScanner::setModes(bool privateModes, bool on)
{
    for (int i = 0; i < std::max(m_paramCount, 1); ++i) {
        const int mode = m_params[i];
        if (!privateModes) {
            if (mode == 4)
                m_insert = on;
            continue;
        }
        switch (mode) {
        case 69:
            m_sideMargins = on;
            break;
        case 1048:
            on ? saveCursor() : restoreCursor();
            break;
        case 1049:
            // Saved on the way to the alternate screen, restored on the way back.
            on ? saveCursor() : restoreCursor();
            break;
        default:
            break;
        }
    }
}

void TerminalTextScanner::saveCursor()
{
    std::memcpy(m_saved.charsets, m_charsets, sizeof(m_charsets));
    m_saved.glSet = m_glSet;
}

void TerminalTextScanner::restoreCursor()
{
    // Whether a restore brings the character sets back differs between terminals; when the answer would
    // matter, stop trusting them.
    if (std::memcmp(m_saved.charsets, m_charsets, sizeof(m_charsets)) != 0 || m_saved.glSet != m_glSet)
        m_uncertain = true;
}

void TerminalTextScanner::reset()
{
    m_doubleWidthLines = false;
    m_uncertain = false;
    m_insert = false;
    m_sideMargins = false;
    std::memset(m_charsets, 'B', sizeof(m_charsets));
    m_glSet = 0;
    m_singleShift = 0;
    m_saved = {{'B', 'B', 'B', 'B'}, 0};
}

} // namespace brivane::client
