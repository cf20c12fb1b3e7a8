/*
 * Reads a narrow set of SGR sequences into a mask and bits that any pen can take, and writes the
 * shortest SGR sequence that moves one pen to another. readPlainSgr first collects up to
 * kMaxParameters numbers of one to three digits. It then applies them to an all-clear pen and an
 * all-set pen to find which bits the sequence fixes. Anything it does not take returns 0 and is
 * left to the full parser. appendSgrChange ends every number with ';' and turns the last one into
 * 'm'.
 */
#include "model/TerminalPlainSgr.h"

#include "model/TerminalTextScanner.h"

#include <charconv>

namespace brivane::client {
namespace {

// A colour given as 5;index or 2;red;green;blue after 38 or 48. Returns how many parameters it took after
// the 38 or 48, 0 when malformed.
int readColour(const int *params, int count, TerminalColor &colour)
{
    // Parameters are never negative, since they come from digits. A component above 255, as in
    // 38;5;300, makes readPlainSgr reject the whole sequence.
    if (count >= 2 && params[0] == 5 && params[1] <= 255) {
        colour = TerminalColor::indexed(uint8_t(params[1]));
        return 2;
    }
    if (count >= 4 && params[0] == 2 && params[1] <= 255 && params[2] <= 255 && params[3] <= 255) {
        colour = TerminalColor::rgb(uint8_t(params[1]), uint8_t(params[2]), uint8_t(params[3]));
        return 4;
    }
    return 0;
}

void appendNumber(std::string &out, int value)
{
    // Twelve characters hold any int, sign included.
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    out.append(digits, end);
    out += ';';
}

void appendColour(std::string &out, TerminalColor colour, int base)
{
    switch (colour.kind()) {
    case TerminalColor::Default:
        // The default colour is 39 or 49. An indexed one such as foreground 196 becomes
        // "38;5;196;", even for indexes 0 to 15.
        appendNumber(out, base + 9);
        break;
    case TerminalColor::Indexed:
        appendNumber(out, base + 8);
        appendNumber(out, 5);
        appendNumber(out, colour.index());
        break;
    case TerminalColor::Rgb:
        appendNumber(out, base + 8);
        appendNumber(out, 2);
        // The shifts take red, green and blue from bits 16, 8 and 0; 0x102030 gives 16;32;48.
        appendNumber(out, int(colour.rgbValue() >> 16));
        appendNumber(out, int(colour.rgbValue() >> 8 & 0xff));
        appendNumber(out, int(colour.rgbValue() & 0xff));
        break;
    }
}

} // namespace

size_t readPlainSgr(const char *bytes, size_t length, SgrChange &change)
{
    if (length < 3 || bytes[0] != '\x1b' || bytes[1] != '[')
        return 0;
    int params[TerminalTextScanner::kMaxParameters];
    int count = 0;
    size_t at = 2;
    // "ESC [ m" with no parameters leaves count at 0, which is read as a reset below.
    if (bytes[at] != 'm') {
        for (;;) {
            // A parameter: one to three digits (none this screen takes is longer), then a separator or the
            // end.
            const auto digitAt = [&](size_t i) { return i < length ? unsigned(uint8_t(bytes[i] - '0')) : 10u; };
            unsigned digit = digitAt(at);
            // An empty parameter (";;" or a leading ';') or one parameter too many rejects the
            // sequence.
            if (digit > 9 || count == TerminalTextScanner::kMaxParameters)
                return 0;
            int value = int(digit);
            if ((digit = digitAt(++at)) <= 9) {
                value = value * 10 + int(digit);
                if ((digit = digitAt(++at)) <= 9) {
                    value = value * 10 + int(digit);
                    if (digitAt(++at) <= 9)
                        return 0;
                }
            }
            params[count++] = value;
            // A sequence cut off before its 'm' is left to the parser.
            if (at == length)
                return 0;
            if (bytes[at] == 'm')
                break;
            // Only ';' separates parameters; ':' sub-parameters are rejected.
            if (bytes[at++] != ';')
                return 0;
        }
    }

    // Applied to a pen with every bit clear and one with every bit set: the bits that come out the same in
    // both are the ones the sequence sets.
    TerminalStyle clear;
    TerminalStyle set = TerminalStyle::fromKey(~uint64_t(0));
    const auto both = [&](auto &&apply) {
        apply(clear);
        apply(set);
    };
    if (count == 0)
        clear = set = TerminalStyle();
    for (int i = 0; i < count; ++i) {
        const int param = params[i];
        if ((param >= 30 && param <= 37) || (param >= 90 && param <= 97)) {
            // Bright colours 90 to 97 map to indexes 8 to 15: 91 gives 9, and 31 gives 1.
            const auto colour = TerminalColor::indexed(uint8_t(param >= 90 ? param - 90 + 8 : param - 30));
            both([&](TerminalStyle &pen) { pen.setForeground(colour); });
        } else if ((param >= 40 && param <= 47) || (param >= 100 && param <= 107)) {
            const auto colour = TerminalColor::indexed(uint8_t(param >= 100 ? param - 100 + 8 : param - 40));
            both([&](TerminalStyle &pen) { pen.setBackground(colour); });
        } else if (param == 38 || param == 48) {
            TerminalColor colour;
            const int taken = readColour(params + i + 1, count - i - 1, colour);
            if (taken == 0)
                return 0;
            both([&](TerminalStyle &pen) {
                param == 38 ? pen.setForeground(colour) : pen.setBackground(colour);
            });
            // Skips the colour's components so they are not read as parameters. With
            // "38;2;255;0;0", taken is 4, and the loop resumes after the last 0.
            i += taken;
        } else {
            switch (param) {
            case 0:
                // Both pens become equal, so every bit is fixed; later parameters, as in "0;1",
                // change both alike.
                clear = set = TerminalStyle();
                break;
            case 1:
            case 22:
                both([&](TerminalStyle &pen) { pen.setFlag(TerminalStyle::Bold, param == 1); });
                break;
            case 3:
            case 23:
                both([&](TerminalStyle &pen) { pen.setFlag(TerminalStyle::Italic, param == 3); });
                break;
            case 4:
            case 24:
                both([&](TerminalStyle &pen) {
                    pen.setUnderline(param == 4 ? TerminalStyle::SingleUnderline
                                                : TerminalStyle::NoUnderline);
                });
                break;
            case 7:
            case 27:
                both([&](TerminalStyle &pen) { pen.setFlag(TerminalStyle::Reverse, param == 7); });
                break;
            case 39:
                both([&](TerminalStyle &pen) { pen.setForeground(TerminalColor()); });
                break;
            case 49:
                both([&](TerminalStyle &pen) { pen.setBackground(TerminalColor()); });
                break;
            default:
                // Any other parameter, such as 2, 5 or 9, rejects the whole sequence.
                return 0;
            }
        }
    }
    // Example "1": bold ends up set in both pens while every other bit differs, so mask is the
    // bold bit alone and bits carries bold set.
    change.mask = ~(clear.key() ^ set.key());
    change.bits = clear.key();
    // The returned length includes the final 'm'.
    return at + 1;
}

void appendSgrChange(std::string &out, const TerminalStyle &from, const TerminalStyle &to)
{
    if (from == to)
        return;
    // Lets the "ESC [" be dropped again if no field below differs.
    const size_t start = out.size();
    out += "\x1b[";
    const auto flag = [&](TerminalStyle::Flag which, int on, int off) {
        if (from.has(which) != to.has(which))
            appendNumber(out, to.has(which) ? on : off);
    };
    flag(TerminalStyle::Bold, 1, 22);
    flag(TerminalStyle::Italic, 3, 23);
    flag(TerminalStyle::Blink, 5, 25);
    flag(TerminalStyle::Reverse, 7, 27);
    flag(TerminalStyle::Strike, 9, 29);
    // Only a reset takes underline styles other than single, and a font, away; so only these can differ.
    if (from.underline() != to.underline())
        appendNumber(out, to.underline() == TerminalStyle::NoUnderline ? 24 : 4);
    // Font n is written as 10 + n, so font 1 gives 11.
    if (from.font() != to.font())
        appendNumber(out, 10 + to.font());
    if (from.foreground() != to.foreground())
        appendColour(out, to.foreground(), 30);
    if (from.background() != to.background())
        appendColour(out, to.background(), 40);
    if (out.size() == start + 2) {
        out.resize(start);
        return;
    }
    // Turns the trailing ';' left by appendNumber into the final byte.
    out.back() = 'm';
}

} // namespace brivane::client
