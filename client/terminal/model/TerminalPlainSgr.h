#pragma once

#include "model/TerminalStyle.h"

#include <cstddef>
#include <string>

namespace brivane::client {

// Reads a select-graphic-rendition sequence (ESC [ parameters m) at `bytes` when it holds only the
// common parameters — reset, bold, italic, underline, reverse, their offs, the 8 + 8 colours, the default
// colours, 256-colour and 24-bit colours, all separated by semicolons — and applies it to `pen` as libvterm
// 0.1.4 would. Returns its length; 0, with `pen` untouched, for any other sequence or bytes, which are the
// parser's to read.
size_t applyPlainSgr(const char *bytes, size_t length, TerminalStyle &pen);

// Appends the sequence that takes the parser's pen from `from` to `to`; nothing when they are equal. The
// difference must be one that applyPlainSgr can make.
void appendSgrChange(std::string &out, const TerminalStyle &from, const TerminalStyle &to);

} // namespace brivane::client
