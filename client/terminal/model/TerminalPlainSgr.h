#pragma once

#include "model/TerminalStyle.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace brivane::client {

// What a select-graphic-rendition sequence does to any pen: the style bits it sets, and their values.
struct SgrChange
{
    uint64_t mask = 0;
    uint64_t bits = 0;

    TerminalStyle appliedTo(TerminalStyle pen) const
    {
        return TerminalStyle::fromKey((pen.key() & ~mask) | bits);
    }
};

// Reads a select-graphic-rendition sequence (ESC [ parameters m) at `bytes` when it holds only the
// common parameters — reset, bold, italic, underline, reverse, their offs, the 8 + 8 colours, the default
// colours, 256-colour and 24-bit colours, all separated by semicolons — and tells what it does to a pen as
// libvterm 0.1.4 would. Returns its length; 0 for any other sequence or bytes, which are the parser's to
// read.
size_t readPlainSgr(const char *bytes, size_t length, SgrChange &change);

// The plain SGR sequences of a stretch of output as they were read, so that they need no second reading.
struct PlainSgrs
{
    struct Entry
    {
        size_t at;
        size_t length;
        SgrChange change;
    };
    static constexpr int kCapacity = 256; // a row of 120 cells coloured one by one, twice over
    Entry entries[kCapacity];
    int count = 0;
};

// Appends the sequence that takes the parser's pen from `from` to `to`; nothing when they are equal. The
// difference must be one that a sequence readPlainSgr accepts can make.
void appendSgrChange(std::string &out, const TerminalStyle &from, const TerminalStyle &to);

} // namespace brivane::client
