// The screen places wide characters itself only where libvterm would place them the same way: alone, in
// two cells. Its table is held to the library for every code point.
#include "model/TerminalPlainGlyph.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstring>

using namespace brivane::client;

namespace {

struct Placed
{
    int glyphs = 0;
    int width = 0;
    int column = -1;
    uint32_t chars[2] = {};
};

int recordGlyph(VTermGlyphInfo *info, VTermPos pos, void *user)
{
    auto *placed = static_cast<Placed *>(user);
    ++placed->glyphs;
    placed->width = info->width;
    placed->column = pos.col;
    placed->chars[0] = info->chars[0];
    placed->chars[1] = info->chars[0] ? info->chars[1] : 0;
    return 1;
}

} // namespace

TEST(TerminalPlainGlyph, WideTableAgreesWithTheParserForEveryCodePoint)
{
    VTerm *vt = vterm_new(4, 40);
    vterm_set_utf8(vt, 1);
    VTermState *state = vterm_obtain_state(vt);
    VTermStateCallbacks callbacks = {};
    callbacks.putglyph = recordGlyph;
    Placed placed;
    vterm_state_set_callbacks(state, &callbacks, &placed);
    vterm_state_reset(state, 1);

    int disagreements = 0;
    for (char32_t ch = 0x80; ch <= 0x10ffff && disagreements < 10; ++ch) {
        if (ch >= 0xd800 && ch <= 0xdfff)
            continue;
        // After a letter, so that a character that would join it shows.
        const QByteArray bytes = "\x1b[Ha" + QString::fromUcs4(&ch, 1).toUtf8();
        placed = Placed();
        vterm_input_write(vt, bytes.constData(), size_t(bytes.size()));
        const bool alone =
            placed.glyphs == 2 && placed.column == 1 && placed.chars[0] == ch && placed.chars[1] == 0;
        const bool parserWide = alone && placed.width == 2;
        if (isPlainWide(ch) != parserWide) {
            ++disagreements;
            ADD_FAILURE() << "U+" << std::hex << uint32_t(ch) << ": table says " << isPlainWide(ch)
                          << ", the parser placed it " << (alone ? "alone" : "joined") << " in width "
                          << placed.width;
        }
    }
    vterm_free(vt);
}

TEST(TerminalPlainGlyph, ReadsOnlyWholeShortestFormGlyphs)
{
    struct Case
    {
        const char *bytes;
        size_t length;
        int width;
    };
    const Case cases[] = {
        {"a", 1, 1},
        {"~", 1, 1},
        {"\x7f", 0, 0},
        {"\x1b", 0, 0},
        {"\t", 0, 0},
        {"\xe4\xb8\xad", 3, 2}, // a CJK ideograph
        {"\xf0\x9f\x98\x80", 4, 2}, // an emoji
        {"\xf0\xa0\x80\x80", 4, 2}, // beyond the basic plane
        {"\xc3\xa9", 0, 0}, // narrow
        {"\xe2\x9a\xa0", 0, 0}, // narrow to the parser, though often shown wide
        {"\xe3\x82\x99", 0, 0}, // a wide combining mark
        {"\xef\xb8\x8f", 0, 0}, // a variation selector
        {"\xe4\xb8", 0, 0}, // cut short
        {"\xe4\x38\xad", 0, 0}, // a broken continuation
        {"\xf0\x84\xb8\xad", 0, 0}, // an over-long form of U+4E2D
        {"\xed\xa0\x80", 0, 0}, // a surrogate
        {"\xf5\x80\x80\x80", 0, 0}, // beyond Unicode
    };
    for (const Case &c : cases) {
        uint32_t ch = 0;
        int width = 0;
        const size_t length = plainGlyphAt(c.bytes, std::strlen(c.bytes), ch, width);
        EXPECT_EQ(length, c.length) << QByteArray(c.bytes).toPercentEncoding().constData();
        if (length > 0) {
            EXPECT_EQ(width, c.width) << QByteArray(c.bytes).toPercentEncoding().constData();
            EXPECT_EQ(QString::fromUcs4(reinterpret_cast<const char32_t *>(&ch), 1).toUtf8(),
                      QByteArray(c.bytes, qsizetype(length)));
        }
    }
}
