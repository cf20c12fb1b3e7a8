// The multipart/form-data reader of uploads: the part named "file" comes out byte for byte however the body
// is cut into reads, without the body ever being held whole, and a body without that part (or cut short)
// fails.
#include "files/MultipartReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace brivane::server;
using namespace brivane::server::files;

namespace {

const std::string boundary = "----brivaneBoundary7MA4YWxkTrZu0gW";

// Hands out a body in pieces of a fixed size, and can fail once a number of bytes went out.
class PieceReader : public ChunkReader
{
public:
    PieceReader(std::string body, std::size_t piece) : m_body(std::move(body)), m_piece(piece) { }

    Expected<std::size_t> read(char *buffer, std::size_t capacity) override
    {
        // The check comes before any copy, so the read that crosses the mark still succeeds, and
        // every read starting at or past it fails, since the position then stops moving. With
        // failAfter(1024 * 1024) and 64 KiB pieces, sixteen reads succeed and the seventeenth
        // fails.
        if (m_failAfter && m_position >= *m_failAfter)
            return failure("PAYLOAD_TOO_LARGE", "The request body is too large");
        // The count is the smallest of the caller's room, the piece size and what is left. Once
        // the body is used up it is 0, which is how the end of the body shows.
        const std::size_t count = std::min({capacity, m_piece, m_body.size() - m_position});
        std::memcpy(buffer, m_body.data() + m_position, count);
        m_position += count;
        return count;
    }

    void failAfter(std::size_t bytes) { m_failAfter = bytes; }
    std::size_t delivered() const { return m_position; }
    // This is true only when every byte of the body went out, so it can show that the reader went
    // on past the file part to the end.
    bool exhausted() const { return m_position == m_body.size(); }

private:
    std::string m_body;
    std::size_t m_piece;
    std::size_t m_position = 0;
    std::optional<std::size_t> m_failAfter;
};

// A part is a delimiter line, its Content-Disposition, any extra header lines (each ending in
// CRLF), a blank line, the content and a CRLF. That last CRLF belongs to the next delimiter. For
// example, part("form-data", "x") gives "--" + boundary + "\r\nContent-Disposition:
// form-data\r\n\r\nx\r\n".
std::string part(const std::string &disposition, const std::string &content, const std::string &extra = {})
{
    return "--" + boundary + "\r\nContent-Disposition: " + disposition + "\r\n" + extra + "\r\n" + content +
        "\r\n";
}

std::string fileDisposition(const std::string &fileName = "a.txt")
{
    return "form-data; name=\"file\"; filename=\"" + fileName + "\"";
}

// Since part() ends in CRLF, part() + closing() puts "\r\n--" + boundary + "--" straight after the
// content.
std::string closing()
{
    return "--" + boundary + "--\r\n";
}

// Everything the reader hands on, read `capacity` bytes at a time.
Expected<std::string> readAll(MultipartReader &reader, std::size_t capacity)
{
    // open() must succeed before any read, and its failure is handed back unchanged.
    if (auto opened = reader.open(); !opened)
        return opened.error();
    std::string content;
    std::vector<char> buffer(capacity);
    for (;;) {
        auto count = reader.read(buffer.data(), buffer.size());
        if (!count)
            return count.error();
        // A read of 0 bytes ends the part. The loop leaves only here or on a failure.
        if (*count == 0)
            return content;
        content.append(buffer.data(), *count);
    }
}

// Text that holds line breaks, dashes and most of the delimiter, but never all of it.
std::string nearMisses()
{
    // The delimiter the content must avoid is CRLF, "--" and the boundary. The text holds that
    // delimiter with its last character swapped for "x", then "--" and the boundary with no CRLF
    // before it (the "x" stands there), then only the delimiter's first five characters.
    const std::string delimiter = "\r\n--" + boundary;
    return "line one\r\nline two\r\n\r\n--\r\n-" + delimiter.substr(0, delimiter.size() - 1) + "x" +
        delimiter.substr(2) + "\r\n" + delimiter.substr(0, 5) + "\r\n";
}

std::string randomBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    // These are xorshift steps from a fixed seed, so the bytes are the same on every run. Each
    // byte keeps the low 8 bits of the state.
    std::uint64_t x = 0x2545F4914F6CDD1Dull;
    for (char &c : bytes) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x);
    }
    // Sprinkle delimiter-like fragments over it.
    const std::string fragment = "\r\n--" + boundary.substr(0, boundary.size() / 2);
    // From offset 1000, every 7919 bytes, a fragment of CRLF, "--" and the first half of the
    // boundary overwrites the same number of bytes, so the size never changes. The loop stops
    // before a fragment would reach the end.
    for (std::size_t at = 1000; at + fragment.size() < size; at += 7919)
        bytes.replace(at, fragment.size(), fragment);
    return bytes;
}

// This holds a body with the content and file name the reader must report for it. fileName is ""
// where the header carries no filename.
struct GoodBody
{
    const char *name;
    std::string body;
    std::string content;
    std::string fileName;
};

std::vector<GoodBody> goodBodies()
{
    // The same bytes serve as both the body's content and the expected content.
    const std::string binary = randomBytes(300 * 1024);
    // The mixed-case case gives no filename, so "" is expected. The last case puts a space and tab
    // after the first boundary and ends its close delimiter with no CRLF.
    return {
        {"only the file part", part(fileDisposition(), "hello") + closing(), "hello", "a.txt"},
        {"preamble and epilogue",
         "This is the preamble.\r\nIt is to be ignored.\r\n" + part(fileDisposition(), "hello") + closing() +
             "and this epilogue too\r\n",
         "hello", "a.txt"},
        {"other parts around it",
         part("form-data; name=\"path\"", "/tmp/" + nearMisses()) + part(fileDisposition(), "payload") +
             part("form-data; name=\"file2\"", "more") + closing(),
         "payload", "a.txt"},
        {"near misses of the delimiter in the content", part(fileDisposition(), nearMisses()) + closing(),
         nearMisses(), "a.txt"},
        {"content ending in a line break", part(fileDisposition(), "abc\r\n\r\n") + closing(), "abc\r\n\r\n",
         "a.txt"},
        {"empty file", part(fileDisposition(), "") + closing(), "", "a.txt"},
        {"binary content",
         part(fileDisposition("blob.bin"), binary, "Content-Type: application/octet-stream\r\n") + closing(),
         binary, "blob.bin"},
        {"header names in any case, name without quotes",
         "--" + boundary +
             "\r\nCONTENT-type: text/plain\r\ncontent-DISPOSITION: Form-Data; NAME=file\r\n\r\nx\r\n" +
             closing(),
         "x", ""},
        {"file name with quotes, semicolons, spaces and $()",
         part("form-data; filename=\"it's \\\"q\\\"; $(touch x) .txt\"; name=\"file\"", "q") + closing(), "q",
         "it's \"q\"; $(touch x) .txt"},
        {"white space after the boundary",
         "--" + boundary + " \t\r\nContent-Disposition: " + fileDisposition() + "\r\n\r\nz\r\n--" + boundary +
             "--",
         "z", "a.txt"},
    };
}

TEST(MultipartReaderTest, HandsOnTheFilePartWhereverTheReadsCutTheBody)
{
    for (const GoodBody &good : goodBodies()) {
        // Pieces of 1 byte cut the body at every offset. 1 << 20 is larger than every body here,
        // so the body (up to the PieceReader's own cap) comes in one read.
        for (const std::size_t piece : {1, 2, 3, 7, 41, 4096, 1 << 20}) {
            for (const std::size_t capacity : {1, 5, 65536}) {
                // For the 300 KiB body only pieces of 41 bytes or more with reads of 5 bytes or
                // more run, which is 8 of the 21 pairs.
                if (good.body.size() > 100000 && (piece < 41 || capacity < 5))
                    continue; // byte-by-byte over 300 KiB adds time, not coverage
                SCOPED_TRACE(std::string(good.name) + ", pieces of " + std::to_string(piece) + ", reads of " +
                             std::to_string(capacity));
                PieceReader body(good.body, piece);
                MultipartReader reader(body, boundary, "file");
                auto content = readAll(reader, capacity);
                ASSERT_TRUE(content) << content.error().message;
                EXPECT_TRUE(*content == good.content)
                    << "got " << content->size() << " bytes, wanted " << good.content.size();
                EXPECT_EQ(reader.fileName(), good.fileName);
                // partBytes must count exactly the bytes handed on, the empty file included.
                EXPECT_EQ(reader.partBytes(), good.content.size());
                EXPECT_TRUE(body.exhausted()) << "the rest of the body is read, so the connection can stay";
                // Once at the end, a read with no buffer and no room still succeeds with 0.
                auto after = reader.read(nullptr, 0);
                ASSERT_TRUE(after);
                EXPECT_EQ(*after, 0u);
            }
        }
    }
}

TEST(MultipartReaderTest, RefusesBodiesWithoutACompleteFilePart)
{
    struct Case
    {
        const char *name;
        std::string body;
        const char *message;
    };
    // This header line is reused by the cases that build their bodies by hand.
    const std::string disposition = "Content-Disposition: " + fileDisposition() + "\r\n";
    // Every case must fail as INVALID_ARGUMENT with a message containing the given text. The limit
    // case pads a single header with maxHeaderBytes bytes, so the header block is longer than the
    // limit.
    const std::vector<Case> cases = {
        {"no part named file", part("form-data; name=\"other\"", "x") + closing(), "no part named \"file\""},
        {"a part named files", part("form-data; name=\"files\"; filename=\"a\"", "x") + closing(),
         "no part named \"file\""},
        {"a part without a name", part("form-data", "x") + closing(), "no part named \"file\""},
        {"no boundary at all", "just some bytes", "no part named \"file\""},
        {"empty body", "", "no part named \"file\""},
        {"another boundary", "--other\r\n" + disposition + "\r\nx\r\n--other--\r\n",
         "no part named \"file\""},
        {"cut inside the file", "--" + boundary + "\r\n" + disposition + "\r\nhalf of the fi",
         "ends before the closing boundary"},
        {"cut inside the headers", "--" + boundary + "\r\nContent-Disposition: form-da",
         "inside a part's headers"},
        {"cut after a boundary", "--" + boundary, "ends after a boundary"},
        {"header line without a colon", "--" + boundary + "\r\nnonsense\r\n\r\nx\r\n" + closing(),
         "no \":\""},
        {"headers beyond the limit",
         "--" + boundary + "\r\nX-Padding: " + std::string(MultipartReader::maxHeaderBytes, 'p') + "\r\n" +
             disposition + "\r\nx\r\n" + closing(),
         "longer than"},
        {"text after the boundary on its line",
         "--" + boundary + "tail\r\n" + disposition + "\r\nx\r\n" + closing(), "boundary line"},
    };
    for (const Case &c : cases) {
        // Pieces of 1 and 5 bytes make each failure show up in the middle of reads. Pieces of 1
        // MiB make it show up with the whole body at hand.
        for (const std::size_t piece : {1, 5, 1 << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            PieceReader body(c.body, piece);
            MultipartReader reader(body, boundary, "file");
            // The failure may come from open() or from a read. readAll hands back whichever comes
            // first.
            auto content = readAll(reader, 4096);
            ASSERT_FALSE(content) << "read " << content->size() << " bytes";
            EXPECT_EQ(content.error().code, "INVALID_ARGUMENT");
            EXPECT_NE(content.error().message.find(c.message), std::string::npos) << content.error().message;
            // A read after the failure must fail too, not pick up again in the rest of the body.
            auto again = reader.read(nullptr, 0);
            EXPECT_FALSE(again) << "a failed reader stays failed";
        }
    }
}

TEST(MultipartReaderTest, StreamsTheBodyAndPassesOnItsReadFailures)
{
    // The part is 8 MiB, which is far more than the reader may have taken in when its first read
    // returns.
    const std::string content = randomBytes(8 * 1024 * 1024);
    PieceReader body(part(fileDisposition(), content) + closing(), 64 * 1024);
    MultipartReader reader(body, boundary, "file");
    ASSERT_TRUE(reader.open());
    std::vector<char> buffer(4096);
    auto first = reader.read(buffer.data(), buffer.size());
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, buffer.size());
    // The first read fills all 4096 bytes while the body has given out less than 512 KiB, that is,
    // at most a few 64 KiB pieces.
    EXPECT_LT(body.delivered(), 512u * 1024) << "the part is handed on as it arrives, not gathered first";

    // The client going away (or the body limit) ends the part with that failure, not with a short file.
    PieceReader failing(part(fileDisposition(), content) + closing(), 64 * 1024);
    // The failure lands after 1 MiB, well inside the 8 MiB part. Its code must come out unchanged
    // rather than as INVALID_ARGUMENT.
    failing.failAfter(1024 * 1024);
    MultipartReader cut(failing, boundary, "file");
    auto read = readAll(cut, 256 * 1024);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, "PAYLOAD_TOO_LARGE");
}

TEST(MultipartReaderTest, FindsTheBoundaryInTheContentType)
{
    struct Case
    {
        std::string contentType;
        std::string boundary; // "" for a failure
    };
    // Media type and parameter names match in any case, and the boundary may come before or after
    // other parameters. A missing or empty boundary, another multipart subtype, 71 characters, or
    // a quoted CR must each fail.
    const std::vector<Case> cases = {
        {"multipart/form-data; boundary=" + boundary, boundary},
        {"multipart/form-data; boundary=\"quoted boundary:=\"", "quoted boundary:="},
        {"Multipart/Form-Data;BOUNDARY=abc; charset=utf-8", "abc"},
        {"multipart/form-data; charset=utf-8; boundary=abc", "abc"},
        {"multipart/form-data", ""},
        {"multipart/form-data; boundary=", ""},
        {"multipart/mixed; boundary=abc", ""},
        {"application/json", ""},
        {"", ""},
        {"multipart/form-data; boundary=" + std::string(71, 'b'), ""},
        {"multipart/form-data; boundary=\"a\rb\"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.contentType);
        // The value is parsed from the header text alone, with no body involved.
        auto found = multipartBoundary(c.contentType);
        if (c.boundary.empty()) {
            ASSERT_FALSE(found);
            EXPECT_EQ(found.error().code, "INVALID_ARGUMENT");
        } else {
            ASSERT_TRUE(found) << found.error().message;
            EXPECT_EQ(*found, c.boundary);
        }
    }
}

} // namespace
