/*
 * Tests the UTF-8 helpers. TextChunkCollector takes an offset and a limit counted in UTF-16 units,
 * is fed bytes in pieces, and keeps the whole characters in that range. It reports truncation and
 * whether the offset falls between surrogate halves. decodedText makes replacement characters of
 * bad bytes and can hold back an unfinished tail. looksBinary judges a block. Pieces of 1, 2, 3
 * and all bytes show that results do not hang on where a feed splits.
 */
#include "files/Utf8Text.h"

#include <gtest/gtest.h>

using namespace brivane::server::files;

namespace {

// "a", "é" (2 bytes), "€" (3 bytes), "😀" (4 bytes, a surrogate pair in UTF-16), "b": 6 UTF-16 units.
const std::string sample = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
                           "b";
// U+FFFD, the replacement character, as UTF-8.
const std::string replacement = "\xEF\xBF\xBD";

// Counts UTF-16 units of UTF-8 text. Continuation bytes (10xxxxxx) add nothing. A lead byte of
// 0xF0 or above starts a character needing a surrogate pair (2 units), and any other adds 1. For
// sample this gives 1+1+1+2+1 = 6.
std::size_t utf16Length(const std::string &text)
{
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

struct Chunk
{
    std::string text;
    bool truncated = false;
    bool insideCharacter = false;
};

// Feeds pieces until the collector wants no more. finish() runs only when the input ran out while
// the collector still wanted more.
Chunk collect(const std::string &bytes, std::uint64_t offset, std::uint64_t limit, std::size_t pieceSize)
{
    TextChunkCollector collector(offset, limit);
    bool wantsMore = true;
    for (std::size_t at = 0; at < bytes.size() && wantsMore; at += pieceSize)
        wantsMore = collector.feed(std::string_view(bytes).substr(at, pieceSize));
    if (wantsMore)
        collector.finish();
    return Chunk {collector.text(), collector.truncated(), collector.offsetInsideCharacter()};
}

TEST(Utf8TextTest, ChunksNeverSplitACharacter)
{
    struct Case
    {
        std::uint64_t offset;
        std::uint64_t limit;
        std::string text;
        bool truncated;
    };
    // Units of sample are a=0, é=1, €=2, the emoji 3 and 4, b=5. At offset 3, limit 1 cannot hold
    // the pair and yields nothing, still truncated. Limit 2 yields the emoji. Limit 3 also takes b
    // and reaches the end, so it is not truncated.
    const Case cases[] = {
        {0, 1, "a", true},
        {1, 1, "\xC3\xA9", true},
        {2, 1, "\xE2\x82\xAC", true},
        {3, 1, "", true}, // the pair needs two units
        {3, 2, "\xF0\x9F\x98\x80", true},
        {3, 3,
         "\xF0\x9F\x98\x80"
         "b",
         false},
        {0, 5, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {0, 6, sample, false},
        {0, 100, sample, false},
        {5, 10, "b", false},
        {6, 10, "", false},
        {100, 10, "", false},
    };
    for (const auto &c : cases) {
        for (const std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(3), sample.size()}) {
            SCOPED_TRACE("offset " + std::to_string(c.offset) + " limit " + std::to_string(c.limit) +
                         " piece " + std::to_string(piece));
            const Chunk chunk = collect(sample, c.offset, c.limit, piece);
            EXPECT_FALSE(chunk.insideCharacter);
            EXPECT_EQ(chunk.text, c.text);
            EXPECT_EQ(chunk.truncated, c.truncated);
        }
    }
}

TEST(Utf8TextTest, OffsetBetweenSurrogateHalvesIsReported)
{
    for (const std::size_t piece : {std::size_t(1), sample.size()}) {
        // Offset 4 is the second half of the emoji's surrogate pair.
        const Chunk chunk = collect(sample, 4, 10, piece);
        EXPECT_TRUE(chunk.insideCharacter);
    }
}

// The client holds the text of `content` (cut anywhere by a byte limit) and asks for the rest by its
// UTF-16 length: the pieces must add up to the whole text, whatever the cut, including bytes that are not
// UTF-8.
TEST(Utf8TextTest, FirstReadAndChunksAddUpAtEveryCut)
{
    // Valid text followed by bytes that are not UTF-8, including sequences cut short and one left
    // unfinished at the very end.
    const std::string bytes = sample + "x\xFF\xC3(\xE2\x82\xF0\x9F\x98\x80\xED\xA0\x80z\xF0\x9F";
    const std::string whole = decodedText(bytes, false);
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const bool more = cut < bytes.size();
        // With more set, an unfinished sequence at the cut is held back from head, so it is
        // decoded once, in rest, rather than turned into replacements.
        const std::string head = decodedText(bytes.substr(0, cut), more);
        // The rest is asked for by head's UTF-16 length, as a client would ask. Pieces of 3 bytes
        // split characters across feeds.
        const Chunk rest = collect(bytes, utf16Length(head), 1000, 3);
        ASSERT_FALSE(rest.insideCharacter);
        EXPECT_EQ(head + rest.text, whole);
        EXPECT_FALSE(rest.truncated);
    }
}

TEST(Utf8TextTest, DecodesInvalidBytesAsReplacementCharacters)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {sample, sample},
        {"a\xFF"
         "b",
         "a" + replacement + "b"},
        {"\xC0\xAF", replacement + replacement}, // overlong "/"
        {"\xED\xA0\x80", replacement + replacement + replacement}, // a surrogate written as UTF-8
        {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement}, // above U+10FFFF
        {"end\xE2\x82", "end" + replacement + replacement}, // unfinished at the end of the file
    };
    for (const auto &[input, expected] : cases) {
        SCOPED_TRACE(input);
        bool replaced = false;
        // As the cases show, each byte of a rejected sequence becomes its own replacement, and
        // replaced reports whether any was made.
        EXPECT_EQ(decodedText(input, false, &replaced), expected);
        EXPECT_EQ(replaced, input != expected);
    }
    bool replaced = true;
    // When more bytes follow, the unfinished tail is held back and does not count as replaced.
    EXPECT_EQ(decodedText("end\xE2\x82", true, &replaced), "end"); // the rest follows
    EXPECT_FALSE(replaced);
}

TEST(Utf8TextTest, JudgesBinaryByNulBytesAndInvalidUtf8)
{
    struct Case
    {
        std::string block;
        bool more;
        bool binary;
    };
    // A NUL or bytes that are not UTF-8 make a block binary. An unfinished character at the end
    // counts only when nothing follows, and an empty block is text.
    const Case cases[] = {
        {"#!/bin/sh\necho hi\n", false, false},
        {sample, false, false},
        {"", false, false},
        {std::string("ELF\0\x01", 5), false, true},
        {"caf\xE9", false, true}, // Latin-1
        {"\x89PNG\r\n", false, true},
        {"cut \xE2\x82", true, false}, // the character goes on after the block
        {"cut \xE2\x82", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.block);
        EXPECT_EQ(looksBinary(c.block, c.more), c.binary);
    }
}

} // namespace
