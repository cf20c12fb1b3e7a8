#include "terminal/OutputBuffer.h"

#include <gtest/gtest.h>

using brivane::server::terminal::OutputBuffer;

namespace {

TEST(OutputBufferTest, TakesOnlyWhatFitsAndGivesItBackInOrder)
{
    OutputBuffer buffer(8);
    EXPECT_EQ(buffer.append("abcde"), 5u);
    EXPECT_EQ(buffer.append("fghij"), 3u);
    EXPECT_EQ(buffer.room(), 0u);
    buffer.appendAlways("!");
    EXPECT_EQ(buffer.take(), "abcdefgh!");
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.room(), 8u);
}

// A character split between two reads of the channel must not reach a reader in halves: each half alone
// is not UTF-8, and the JSON of a frame would turn it into replacement characters.
TEST(OutputBufferTest, HoldsBackACharacterUntilItsLastByteArrives)
{
    struct Case
    {
        const char *name;
        std::string first;
        std::string second;
        std::string firstTake;
    };
    const std::string han = "\xE4\xB8\xAD"; // 中
    const std::string emoji = "\xF0\x9F\x98\x80"; // 😀
    const Case cases[] = {
        {"plain text", "ab", "c", "ab"},
        {"whole character", "a" + han, "b", "a" + han},
        {"one of three bytes", "a" + han.substr(0, 1), han.substr(1), "a"},
        {"two of three bytes", "a" + han.substr(0, 2), han.substr(2), "a"},
        {"three of four bytes", emoji.substr(0, 3), emoji.substr(3), ""},
        {"two-byte character", "x\xC3", "\xA9", "x"},
        {"stray continuation bytes", "\x80\x80\x80\x80\x80", "z", "\x80\x80\x80\x80\x80"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OutputBuffer buffer(64);
        buffer.append(c.first);
        EXPECT_EQ(buffer.take(), c.firstTake);
        buffer.append(c.second);
        EXPECT_EQ(c.firstTake + buffer.take(), c.first + c.second);
        EXPECT_TRUE(buffer.empty());
    }

    OutputBuffer ended(64);
    ended.append("a" + han.substr(0, 2));
    EXPECT_EQ(ended.take(OutputBuffer::Tail::TakeAll), "a" + han.substr(0, 2));
    EXPECT_TRUE(ended.empty());
}

} // namespace
