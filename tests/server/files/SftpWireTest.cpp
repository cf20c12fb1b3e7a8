/*
 * Tests the message framing helpers. nextMessage takes whole length-prefixed frames from a receive
 * buffer, starting at an offset. It moves that offset past each frame it returns and sets a flag
 * for frames it refuses. MessageBuilder builds frames from a type and fields. FieldReader reads
 * the fields back and marks itself failed when a field runs past the body.
 */
#include "files/SftpWire.h"

#include <gtest/gtest.h>

using namespace brivane::server::files::sftpwire;

namespace {

TEST(SftpWireTest, MessagesComeApartWhereverTheBytesWereCut)
{
    // Two frames back to back. The second carries a 300-byte string, so many of the cuts below
    // land inside it.
    const std::string first = MessageBuilder(101).u32(7).u32(0).text("ok").text("").take();
    const std::string second = MessageBuilder(102).u32(8).text(std::string(300, 'h')).take();
    const std::string stream = first + second;
    // Every cut: the bytes before it arrive, then the rest.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::string received = stream.substr(0, cut);
        std::size_t from = 0;
        bool malformed = false;
        std::vector<std::uint8_t> types;
        // A partial frame makes nextMessage return empty without setting malformed, so this loop
        // stops at the cut and from counts the bytes taken.
        while (auto message = nextMessage(received, from, 1024, malformed))
            types.push_back(message->type);
        ASSERT_FALSE(malformed);
        // Consumed bytes are dropped before the rest is appended, as a receive buffer would do.
        // from restarts at 0 because it indexes the trimmed string.
        received.erase(0, from);
        received += stream.substr(cut);
        from = 0;
        while (auto message = nextMessage(received, from, 1024, malformed)) {
            types.push_back(message->type);
            if (message->type == 102) {
                FieldReader fields(message->body);
                EXPECT_EQ(fields.u32(), 8u);
                EXPECT_EQ(fields.text(), std::string(300, 'h'));
                EXPECT_TRUE(fields.ok() && fields.atEnd());
            }
        }
        EXPECT_EQ(types, (std::vector<std::uint8_t> {101, 102}));
        // Nothing may be left unread: from reaches the end of what was received.
        EXPECT_EQ(from, received.size());
    }
}

TEST(SftpWireTest, FramesThatCannotBeTrustedAreMalformed)
{
    struct Case
    {
        const char *name;
        std::string bytes;
    };
    // A zero length and a length above the 4096 limit passed below must both be refused rather
    // than waited on for more bytes.
    const Case cases[] = {
        {"empty frame", std::string("\0\0\0\0", 4)},
        {"longer than allowed", std::string("\0\0\x10\x01", 4) + std::string(10, 'x')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t from = 0;
        bool malformed = false;
        EXPECT_FALSE(nextMessage(c.bytes, from, 4096, malformed));
        EXPECT_TRUE(malformed);
        // A refused frame leaves from where it was.
        EXPECT_EQ(from, 0u);
    }
}

TEST(SftpWireTest, AFieldRunningPastTheEndReadsEmptyAndMarksTheReader)
{
    // A string that says it is longer than what follows, then an integer.
    const std::string body = std::string("\0\0\0\x14", 4) + "short" + std::string("\0\0\0\x01", 4);
    // The string claims more bytes than the body holds, so text() gives "" and the reader fails.
    // The integer 1 that follows is then not recovered: u32() gives 0.
    FieldReader fields(body);
    EXPECT_EQ(fields.text(), "");
    EXPECT_FALSE(fields.ok());
    EXPECT_EQ(fields.u32(), 0u);

    const std::string nine("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9);
    FieldReader numbers(nine);
    // The first eight bytes read most significant first. The single byte left cannot fill a u32,
    // so it reads 0 and ok() turns false.
    EXPECT_EQ(numbers.u64(), 0x0102030405060708ull);
    EXPECT_EQ(numbers.u32(), 0u);
    EXPECT_FALSE(numbers.ok());
}

} // namespace
