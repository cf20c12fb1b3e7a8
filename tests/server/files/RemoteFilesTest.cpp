/*
 * Integration tests that run RemoteFiles against a live test SSH server. One server is started for
 * the whole suite, while each test opens its own link, builds a RemoteFiles on it and works in a
 * fresh directory under the remote home that is named after the test. Uploads are fed by
 * PatternReader or FailingReader, and downloads are checked by PatternChecker or collected by
 * StringSink, so content is checked by position without keeping large files in memory. The host's
 * own view is read through shell commands run over the same link. That is how the tests confirm
 * staging files, permissions and that hostile names ran nothing.
 */
#include "files/RemoteFiles.h"

#include "SshTestSupport.h"
#include "ssh/MemoryHostKeyStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

using namespace brivane::server;
using namespace brivane::server::files;
using namespace brivane::server::ssh;
using namespace brivane::server::ssh::testing;
using brivane::test::TestSshd;

namespace {

// A name that breaks any command that pastes it in unquoted.
const std::string hostileName = "it's \"quoted\" $(touch injected) `touch injected`;\nline two";

// The byte at `position` of a 20 MB test file: not a short repeating pattern, so a chunk written twice or
// skipped shows.
char patternByte(std::uint64_t position)
{
    // Unsigned multiplication wraps modulo 2^64, and the xor-shift folds high bits back into the
    // low byte, so neighbouring positions give unrelated bytes rather than a short cycle.
    std::uint64_t x = position * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    return static_cast<char>(x & 0xFF);
}

// Produces exactly m_size pattern bytes across successive reads. It records the largest buffer
// requested, and it can run a hook or start failing at set positions.
class PatternReader : public ChunkReader
{
public:
    explicit PatternReader(std::uint64_t size) : m_size(size) { }
    Expected<std::size_t> read(char *buffer, std::size_t capacity) override
    {
        // Recorded before any early return, so even the request that ends in failure or zero bytes
        // counts toward the largest size RemoteFiles asked for.
        largestRequest = std::max(largestRequest, capacity);
        // std::exchange empties onPassing before calling it, so the hook runs at most once even
        // though every later read is also past `passing`. With the default passing of 0, a set
        // hook runs on the first read.
        if (onPassing && m_position >= passing)
            std::exchange(onPassing, nullptr)();
        // Data is capped at failAt, so a read never hands out a byte at or past the failure point.
        // With size 8 MiB and failAt 3 MiB+123, exactly 3 MiB+123 bytes go out, and the read after
        // that fails.
        const std::uint64_t end = std::min(m_size, failAt.value_or(m_size));
        if (failAt && m_position >= *failAt)
            return failure("CANCELLED", "The upload was cancelled");
        // Once m_position reaches end, the count is 0. For size 0, the very first read already
        // returns 0.
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, end - m_position));
        for (std::size_t i = 0; i < count; ++i)
            buffer[i] = patternByte(m_position + i);
        m_position += count;
        return count;
    }
    std::size_t largestRequest = 0;
    // Runs once, at the first read from `passing` on (while the upload is under way).
    std::uint64_t passing = 0;
    std::function<void()> onPassing;
    // From here on, reading fails as a cancelled request does.
    std::optional<std::uint64_t> failAt;

private:
    std::uint64_t m_size;
    std::uint64_t m_position = 0;
};

// Returns one full buffer of 'x' on its first read and CANCELLED on every later one, so an upload
// fails after data has started to flow. The counter is never reset, so a reused instance fails at
// once.
class FailingReader : public ChunkReader
{
public:
    Expected<std::size_t> read(char *buffer, std::size_t capacity) override
    {
        // Post-increment: the first call compares 0 > 0 and passes, and every later call fails.
        if (m_calls++ > 0)
            return failure("CANCELLED", "The upload was cancelled");
        std::fill(buffer, buffer + capacity, 'x');
        return capacity;
    }

private:
    int m_calls = 0;
};

// Checks every byte against the pattern as it arrives, without keeping any.
class PatternChecker : public ChunkWriter
{
public:
    // Keeps the announced size and counts calls, so a test can require exactly one begin for a
    // download and none for a download that fails.
    Expected<void> begin(std::uint64_t size) override
    {
        announcedSize = size;
        ++beginCalls;
        return {};
    }
    Expected<void> write(std::string_view bytes) override
    {
        largestWrite = std::max(largestWrite, bytes.size());
        // Each byte is compared with the pattern at its absolute offset received + i. Only the
        // first mismatch is kept, because firstMismatch stays fixed once it leaves -1.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != patternByte(received + i) && firstMismatch < 0)
                firstMismatch = static_cast<std::int64_t>(received + i);
        }
        received += bytes.size();
        return {};
    }
    std::uint64_t announcedSize = 0;
    int beginCalls = 0;
    std::uint64_t received = 0;
    std::size_t largestWrite = 0;
    // -1 means no mismatch was seen. The type is signed so that this marker fits beside real
    // offsets.
    std::int64_t firstMismatch = -1;
};

// Collects a whole download as text. Used only for small files by the fixture's read helper.
class StringSink : public ChunkWriter
{
public:
    Expected<void> begin(std::uint64_t) override { return {}; }
    Expected<void> write(std::string_view bytes) override
    {
        text.append(bytes);
        return {};
    }
    std::string text;
};

// Shares one TestSshd across the suite and gives each test its own SshLink, RemoteFiles and
// working directory.
class RemoteFilesTest : public ::testing::Test
{
protected:
    // Created once before the first test and deleted in TearDownTestSuite. Every test reaches it
    // through s_sshd.
    static void SetUpTestSuite() { s_sshd = new TestSshd(); }
    static void TearDownTestSuite()
    {
        delete s_sshd;
        s_sshd = nullptr;
    }

    void SetUp() override
    {
        // An ASSERT failure in SetUp keeps the test body from running, and the message carries the
        // server's own error.
        ASSERT_TRUE(s_sshd->running()) << s_sshd->error();
        // Logs in with an Ed25519 key, trusts host keys through the in-memory store under
        // "user-1", and skips the startup command.
        auto link = SshLink::connect(ConnectRequest {targetFor(*s_sshd, Login::Ed25519Key), std::nullopt},
                                     HostKeyTrust(m_hostKeys, "user-1"), StartupCommand::Skip);
        ASSERT_TRUE(link) << link.error().message;
        m_link = *link;
        m_files = std::make_unique<RemoteFiles>(m_link);
        auto home = m_files->home();
        ASSERT_TRUE(home) << home.error().message;
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Appending the test name gives each test its own directory under home. The result of
        // child is dereferenced directly.
        m_work = *home->child(std::string("work-") + test->name());
        ASSERT_TRUE(m_files->createDirectory(m_work));
    }

    void TearDown() override
    {
        // Removes the work directory only while the link is alive, because several tests
        // disconnect it on purpose. The result is ignored, so cleanup never fails a test.
        if (m_files && m_link && m_link->isAlive())
            (void)m_files->remove(m_work);
        m_files.reset();
        // m_files is reset before the disconnect, so RemoteFiles is destroyed before its link is
        // closed.
        if (m_link)
            m_link->disconnect();
    }

    // Dereferences join's result directly, so callers must pass plain relative names with no ".."
    // and no leading slash.
    RemotePath at(const std::string &relative) const { return *m_work.join(relative); }

    // The host's own view, through a shell.
    std::string shell(const std::string &command)
    {
        // A failed exec records a non-fatal failure and returns an empty string, so a caller
        // comparing output also fails on its expected text.
        auto result = m_link->exec(command);
        EXPECT_TRUE(result) << result.error().message;
        return result ? result->standardOutput : std::string();
    }

    // Reads a whole file into memory and passes the download's error through unchanged.
    Expected<std::string> read(const RemotePath &path)
    {
        StringSink sink;
        auto done = m_files->download(path, sink);
        if (!done)
            return done.error();
        return sink.text;
    }

    static TestSshd *s_sshd;
    MemoryHostKeyStore m_hostKeys;
    std::shared_ptr<SshLink> m_link;
    std::unique_ptr<RemoteFiles> m_files;
    RemotePath m_work;
};

TestSshd *RemoteFilesTest::s_sshd = nullptr;

TEST_F(RemoteFilesTest, UploadsAndDownloadsALargeFileInBoundedChunks)
{
    // 20 MiB plus 12345 bytes: far more than one transfer chunk, and the last chunk is partial.
    const std::uint64_t size = 20 * 1024 * 1024 + 12345;
    const RemotePath path = at("big.bin");
    PatternReader reader(size);
    auto uploaded = m_files->upload(path, reader);
    ASSERT_TRUE(uploaded) << uploaded.error().message;
    // The reader is never asked for more than the default transferChunkBytes, so one upload holds
    // at most one chunk of it at a time.
    EXPECT_LE(reader.largestRequest, RemoteFiles::Options {}.transferChunkBytes);
    // stat on the host checks the size independently of RemoteFiles. stat -c %s prints the byte
    // count followed by a newline.
    EXPECT_EQ(shell("stat -c %s " + path.text()), std::to_string(size) + "\n");

    PatternChecker checker;
    auto downloaded = m_files->download(path, checker);
    ASSERT_TRUE(downloaded) << downloaded.error().message;
    EXPECT_EQ(checker.beginCalls, 1);
    EXPECT_EQ(checker.announcedSize, size);
    EXPECT_EQ(checker.received, size);
    EXPECT_EQ(checker.firstMismatch, -1);
    EXPECT_LE(checker.largestWrite, RemoteFiles::Options {}.transferChunkBytes);

    // Uploading again replaces the file rather than writing over its beginning.
    PatternReader small(10);
    ASSERT_TRUE(m_files->upload(path, small));
    EXPECT_EQ(shell("stat -c %s " + path.text()), "10\n");
}

TEST_F(RemoteFilesTest, AnUploadCutOffHalfWayLeavesTheTargetAsItWas)
{
    const RemotePath kept = at("kept.txt");
    // The old file is made through the shell with mode 0600, so the upload below can be checked
    // for keeping that mode.
    shell("printf 'old content' > " + kept.text() + " && chmod 0600 " + kept.text());
    FailingReader failing;
    // FailingReader hands out one full buffer and then fails, so this upload breaks off after data
    // was sent.
    EXPECT_FALSE(m_files->upload(kept, failing));
    EXPECT_EQ(shell("cat " + kept.text()), "old content");
    // The same reader is reused. Its counter is already past zero, so this upload fails on its
    // very first read.
    EXPECT_FALSE(m_files->upload(at("never.txt"), failing));
    EXPECT_EQ(shell("ls -A " + m_work.text()), "kept.txt\n"); // no half file, no leftover beside it

    // A complete upload takes the place of the old file and keeps its permissions.
    PatternReader whole(1000);
    ASSERT_TRUE(m_files->upload(kept, whole));
    // '%s %a' prints the size and the octal mode. 600 shows that the old file's permissions
    // carried over to the replacement.
    EXPECT_EQ(shell("stat -c '%s %a' " + kept.text()), "1000 600\n");
    EXPECT_EQ(shell("ls -A " + m_work.text()), "kept.txt\n");
}

TEST_F(RemoteFilesTest, UploadsOfAnySizeArriveByteForByte)
{
    // Up to one chunk goes over the link's SFTP session; beyond it, over a stream of its own.
    const std::uint64_t chunk = RemoteFiles::Options {}.transferChunkBytes;
    // Covers empty, one byte, one below the chunk size, exactly the chunk size and one above it,
    // plus several chunks with a ragged end, so both paths and the boundary between them are
    // exercised.
    const std::uint64_t sizes[] = {0, 1, chunk - 1, chunk, chunk + 1, 5 * 1024 * 1024 + 777};
    for (const std::uint64_t size : sizes) {
        SCOPED_TRACE(size);
        const RemotePath path = at("file-" + std::to_string(size));
        PatternReader reader(size);
        auto uploaded = m_files->upload(path, reader);
        ASSERT_TRUE(uploaded) << uploaded.error().message;
        PatternChecker checker;
        ASSERT_TRUE(m_files->download(path, checker));
        EXPECT_EQ(checker.received, size);
        EXPECT_EQ(checker.firstMismatch, -1);
        // The test expects mode 644 for new files, whichever path carried them.
        EXPECT_EQ(shell("stat -c %a " + path.text()), "644\n");
    }
    // grep -c counts the entries that contain upload-, that is, staging leftovers. It prints 0
    // when none match.
    EXPECT_EQ(shell("ls -A " + m_work.text() + " | grep -c upload-"), "0\n");
}

TEST_F(RemoteFilesTest, AStreamedUploadFillsAPrivateStagingFileUntilTheLastByte)
{
    const RemotePath path = at("big.bin");
    PatternReader reader(6 * 1024 * 1024 + 5);
    std::string modeMidWay;
    std::string entriesMidWay;
    // The hook fires at 3 MiB, about halfway through 6 MiB+5 bytes, while the stream is still
    // writing.
    reader.passing = 3 * 1024 * 1024;
    reader.onPassing = [&] {
        // Run from the work directory so that the glob .big.bin.upload-* expands there.
        modeMidWay = shell("cd " + m_work.text() + " && stat -c %a .big.bin.upload-*");
        entriesMidWay = shell("ls -A " + m_work.text());
    };
    ASSERT_TRUE(m_files->upload(path, reader));
    EXPECT_EQ(modeMidWay, "600\n");
    // rfind at position 0 checks that the listing starts with the staging name. A single newline
    // shows it is the only entry, so the target did not exist yet midway.
    EXPECT_EQ(entriesMidWay.rfind(".big.bin.upload-", 0), 0u) << entriesMidWay;
    EXPECT_EQ(std::count(entriesMidWay.begin(), entriesMidWay.end(), '\n'), 1) << entriesMidWay;
    EXPECT_EQ(shell("ls -A " + m_work.text()), "big.bin\n");
    // 6291461 is 6*1024*1024 + 5. After the staging file is renamed into place, the final file has
    // mode 644, not the staging file's 600.
    EXPECT_EQ(shell("stat -c '%s %a' " + path.text()), "6291461 644\n");
}

TEST_F(RemoteFilesTest, AStreamedUploadCancelledMidWayLeavesTheOldFileAndNoStagingFile)
{
    const RemotePath kept = at("kept.bin");
    shell("printf 'old content' > " + kept.text());
    PatternReader reader(8 * 1024 * 1024);
    // Fails a little past 3 MiB, so part of the data has already reached the staging file.
    reader.failAt = 3 * 1024 * 1024 + 123;
    auto uploaded = m_files->upload(kept, reader);
    ASSERT_FALSE(uploaded);
    // The reader's own CANCELLED code comes back unchanged and is not replaced by a transfer
    // error.
    EXPECT_EQ(uploaded.error().code, "CANCELLED");
    EXPECT_EQ(shell("cat " + kept.text()), "old content");
    EXPECT_EQ(shell("ls -A " + m_work.text()), "kept.bin\n");
}

TEST_F(RemoteFilesTest, AWriteTheHostRefusesFailsTheWholeUpload)
{
    // /dev/full takes the open and refuses every write: no room left on the device. No staging file can
    // be made in /dev, so it is written in place.
    const RemotePath full = *RemotePath::parse("/dev/full");
    // A small size and one over 4 MiB, so the refused write is checked at both lengths. Each must
    // give FILE_OPERATION_FAILED with the path in the message.
    for (const std::uint64_t size : {std::uint64_t {100}, std::uint64_t {4 * 1024 * 1024 + 1}}) {
        SCOPED_TRACE(size);
        PatternReader reader(size);
        auto uploaded = m_files->upload(full, reader);
        ASSERT_FALSE(uploaded);
        EXPECT_EQ(uploaded.error().code, "FILE_OPERATION_FAILED");
        EXPECT_NE(uploaded.error().message.find("Could not write /dev/full"), std::string::npos)
            << uploaded.error().message;
    }
    // The link's own SFTP session still serves.
    ASSERT_TRUE(m_files->saveContent(at("after.txt"), "fine"));
}

TEST_F(RemoteFilesTest, ALinkThatEndsDuringAStreamedUploadFailsItWithoutHanging)
{
    PatternReader reader(16 * 1024 * 1024);
    reader.passing = 2 * 1024 * 1024;
    // Disconnects from inside read at 2 MiB, so the link ends while the upload is mid-stream. The
    // test expects SSH_LINK_UNAVAILABLE instead of a hang.
    reader.onPassing = [&] { m_link->disconnect(); };
    auto uploaded = m_files->upload(at("cut.bin"), reader);
    ASSERT_FALSE(uploaded);
    EXPECT_EQ(uploaded.error().code, "SSH_LINK_UNAVAILABLE");
}

TEST_F(RemoteFilesTest, SeveralStreamedUploadsOnOneLinkStayApart)
{
    // Three different, unaligned sizes, so bytes crossing from one upload into another would show
    // as a wrong length or a pattern mismatch.
    const std::uint64_t sizes[] = {3 * 1024 * 1024 + 1, 2 * 1024 * 1024 + 4099, 4 * 1024 * 1024 - 7};
    // Sized before any thread starts, and each thread writes only its own slot, so the threads
    // never touch the same element.
    std::vector<std::string> outcomes(std::size(sizes));
    std::vector<std::thread> uploads;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        // i is captured by value because the loop variable changes. Everything else is captured by
        // reference and stays valid until the joins below.
        uploads.emplace_back([&, i] {
            PatternReader reader(sizes[i]);
            auto uploaded = m_files->upload(at("side-" + std::to_string(i)), reader);
            outcomes[i] = uploaded ? "ok" : uploaded.error().message;
        });
    }
    // All joins finish before outcomes is read, so every thread's result is visible.
    for (auto &upload : uploads)
        upload.join();
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outcomes[i], "ok");
        PatternChecker checker;
        ASSERT_TRUE(m_files->download(at("side-" + std::to_string(i)), checker));
        EXPECT_EQ(checker.received, sizes[i]);
        EXPECT_EQ(checker.firstMismatch, -1);
    }
}

TEST_F(RemoteFilesTest, TransferFailuresAreReported)
{
    FailingReader failing;
    auto uploaded = m_files->upload(at("half.bin"), failing);
    ASSERT_FALSE(uploaded);
    // The reader's message is passed through as the upload's error message.
    EXPECT_EQ(uploaded.error().message, "The upload was cancelled");

    PatternChecker checker;
    auto missing = m_files->download(at("missing.bin"), checker);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "NOT_FOUND");
    // A missing file fails before begin, so no writer is ever told a size.
    EXPECT_EQ(checker.beginCalls, 0);

    auto directory = m_files->download(m_work, checker);
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error().code, "FILE_IS_A_DIRECTORY");
}

TEST_F(RemoteFilesTest, ListsDirectoriesFirstWithSizesAndLinkTargets)
{
    ASSERT_TRUE(m_files->saveContent(at("b.txt"), "12345"));
    ASSERT_TRUE(m_files->saveContent(at(".hidden"), ""));
    ASSERT_TRUE(m_files->createDirectory(at("z-dir")));
    shell("ln -s " + at("z-dir").text() + " " + at("a-link").text() + " && ln -s /nowhere " +
          at("dangling").text());

    // Expected order: directories first, with a link to a directory among them, then the other
    // entries. Each group is sorted by name, where '.' sorts before letters, and the dangling link
    // falls among the files.
    auto listing = m_files->tree(m_work);
    ASSERT_TRUE(listing) << listing.error().message;
    EXPECT_EQ(listing->rootPath, "/");
    EXPECT_EQ(listing->currentPath, m_work.text());
    // Home is the work directory's parent, since SetUp made the work directory directly under
    // home.
    EXPECT_EQ(listing->homePath, m_work.parent().text());
    std::vector<std::string> names;
    for (const auto &item : listing->items) {
        names.push_back(item.name);
        EXPECT_EQ(item.path, at(item.name).text());
    }
    // a-link counts as a directory because it leads to z-dir. dangling leads nowhere and is listed
    // as a non-directory.
    EXPECT_EQ(names, (std::vector<std::string> {"a-link", "z-dir", ".hidden", "b.txt", "dangling"}));
    EXPECT_TRUE(listing->items[0].directory);
    // size is optional and left empty for directories.
    EXPECT_FALSE(listing->items[0].size);
    EXPECT_EQ(listing->items[3].size, 5u);
    EXPECT_FALSE(listing->items[4].directory);

    // With no argument, tree lists the home directory.
    auto home = m_files->tree();
    ASSERT_TRUE(home) << home.error().message;
    EXPECT_EQ(home->currentPath, m_work.parent().text());
    EXPECT_TRUE(std::any_of(home->items.begin(), home->items.end(),
                            [&](const auto &item) { return item.name == m_work.name() && item.directory; }));

    auto ofFile = m_files->tree(at("b.txt"));
    ASSERT_FALSE(ofFile);
    EXPECT_EQ(ofFile.error().code, "FILE_NOT_A_DIRECTORY");
    // A path that does not exist gives NOT_FOUND, while a file gives FILE_NOT_A_DIRECTORY.
    EXPECT_EQ(m_files->tree(at("nothing")).error().code, "NOT_FOUND");
}

TEST_F(RemoteFilesTest, ReadsTextDetectsBinaryAndTruncates)
{
    // 'h', the two-byte é, 'llo' and a newline make 7 bytes.
    ASSERT_TRUE(m_files->saveContent(at("text.txt"), "h\xC3\xA9llo\n"));
    auto text = m_files->content(at("text.txt"));
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(text->content, "h\xC3\xA9llo\n");
    EXPECT_FALSE(text->binary);
    EXPECT_FALSE(text->truncated);
    EXPECT_EQ(text->size, 7u);

    // The explicit length keeps the embedded NUL bytes. The file is expected back flagged binary,
    // with empty content but its full size.
    ASSERT_TRUE(m_files->saveContent(at("image.bin"), std::string("\x89PNG\0\0\0\rIHDR", 12)));
    auto binary = m_files->content(at("image.bin"));
    ASSERT_TRUE(binary) << binary.error().message;
    EXPECT_TRUE(binary->binary);
    EXPECT_EQ(binary->content, "");
    EXPECT_EQ(binary->size, 12u);

    // The limit falls inside "é": the text stops before it.
    ASSERT_TRUE(m_files->saveContent(at("long.txt"), "abc\xC3\xA9" + std::string(600 * 1024, 'x')));
    // Here the limit counts bytes. A limit of 4 ends after the first byte of é (bytes 3 to 4), so
    // the content stops at "abc", while size still reports the whole file: 5 + 600*1024.
    auto cut = m_files->content(at("long.txt"), 4);
    ASSERT_TRUE(cut) << cut.error().message;
    EXPECT_EQ(cut->content, "abc");
    EXPECT_TRUE(cut->truncated);
    EXPECT_FALSE(cut->binary);
    EXPECT_EQ(cut->size, 5u + 600 * 1024);

    // A limit equal to the 7-byte size is not counted as truncation.
    auto exact = m_files->content(at("text.txt"), 7);
    ASSERT_TRUE(exact);
    EXPECT_FALSE(exact->truncated);
    EXPECT_EQ(exact->content, "h\xC3\xA9llo\n");
}

TEST_F(RemoteFilesTest, ReadsChunksByUtf16UnitsWithoutSplittingCharacters)
{
    // 300000 ASCII characters, then "é", "😀" (a surrogate pair), "z": the boundaries lie past the first
    // transfer chunk.
    const std::string head(300000, 'a');
    ASSERT_TRUE(m_files->saveContent(at("chunks.txt"), head + "\xC3\xA9\xF0\x9F\x98\x80z"));
    struct Case
    {
        std::uint64_t offset;
        std::uint64_t limit;
        std::string content;
        bool truncated;
    };
    // Offsets and limits count UTF-16 units: 'a' fills 0 to 299999, é is 300000, the emoji is
    // 300001 to 300002 and z is 300003, so 300004 is the end. At 300001 with limit 1, half the
    // pair would not fit, so nothing is returned and truncated is set.
    const Case cases[] = {
        {299999, 2, "a\xC3\xA9", true},
        {300000, 2, "\xC3\xA9", true}, // the pair does not fit beside "é"
        {300001, 2, "\xF0\x9F\x98\x80", true},
        {300001, 1, "", true},
        {300001, 10, "\xF0\x9F\x98\x80z", false},
        {300003, 10, "z", false},
        {300004, 10, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + " limit " + std::to_string(c.limit));
        auto chunk = m_files->contentChunk(at("chunks.txt"), c.offset, c.limit);
        ASSERT_TRUE(chunk) << chunk.error().message;
        EXPECT_EQ(chunk->content, c.content);
        EXPECT_EQ(chunk->truncated, c.truncated);
    }
    // The first 262144 units are all 'a', and more follows, so truncated is set.
    auto first = m_files->contentChunk(at("chunks.txt"), 0, 262144);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->content, std::string(262144, 'a'));
    EXPECT_TRUE(first->truncated);

    // 300002 is the second half of the surrogate pair. An offset there is refused rather than
    // splitting the character.
    auto inside = m_files->contentChunk(at("chunks.txt"), 300002, 10);
    ASSERT_FALSE(inside);
    EXPECT_EQ(inside.error().code, "INVALID_ARGUMENT");
}

TEST_F(RemoteFilesTest, CreatesDirectoriesWithParentsAndAcceptsExistingOnes)
{
    const RemotePath nested = at("one/two/three");
    // The missing parents "one" and "two" are created along with "three".
    ASSERT_TRUE(m_files->createDirectory(nested));
    EXPECT_EQ(shell("test -d " + nested.text() + " && echo yes"), "yes\n");
    // Asking again for an existing directory succeeds instead of failing.
    auto again = m_files->createDirectory(nested);
    EXPECT_TRUE(again) << again.error().message;
    ASSERT_TRUE(m_files->createDirectory(at("one/two/sibling")));

    ASSERT_TRUE(m_files->createFile(at("one/file")));
    // A file in the parent chain gives FILE_NOT_A_DIRECTORY.
    auto throughFile = m_files->createDirectory(at("one/file/below"));
    ASSERT_FALSE(throughFile);
    EXPECT_EQ(throughFile.error().code, "FILE_NOT_A_DIRECTORY");

    // createFile refuses an existing name rather than truncating the file.
    auto existingFile = m_files->createFile(at("one/file"));
    ASSERT_FALSE(existingFile);
    EXPECT_EQ(existingFile.error().code, "FILE_ALREADY_EXISTS");
}

TEST_F(RemoteFilesTest, RenamesAndRefusesToOverwrite)
{
    ASSERT_TRUE(m_files->saveContent(at("old.txt"), "kept"));
    ASSERT_TRUE(m_files->saveContent(at("other.txt"), "other"));
    ASSERT_TRUE(m_files->rename(at("old.txt"), at("new.txt")));
    EXPECT_EQ(read(at("new.txt")).value(), "kept");
    EXPECT_EQ(m_files->content(at("old.txt")).error().code, "NOT_FOUND");

    // Renaming onto an existing file fails, and the target keeps its content.
    auto overwrite = m_files->rename(at("new.txt"), at("other.txt"));
    ASSERT_FALSE(overwrite);
    EXPECT_EQ(overwrite.error().code, "FILE_ALREADY_EXISTS");
    EXPECT_EQ(read(at("other.txt")).value(), "other");
}

TEST_F(RemoteFilesTest, DeletesATreeButNothingALinkPointsTo)
{
    const RemotePath outside = at("outside");
    ASSERT_TRUE(m_files->createDirectory(outside));
    ASSERT_TRUE(m_files->saveContent(at("outside/keep.txt"), "keep"));
    ASSERT_TRUE(m_files->createDirectory(at("tree/a/b/c")));
    ASSERT_TRUE(m_files->saveContent(at("tree/a/file1"), "1"));
    ASSERT_TRUE(m_files->saveContent(at("tree/a/b/c/file2"), "2"));
    ASSERT_TRUE(m_files->saveContent(at("tree/.hidden"), "3"));
    // A link inside the tree points to a directory outside it. Removal must delete the link
    // without following it.
    shell("ln -s " + outside.text() + " " + at("tree/a/b/link-to-outside").text());

    auto removed = m_files->remove(at("tree"));
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_EQ(shell("test -e " + at("tree").text() + " || echo gone"), "gone\n");
    EXPECT_EQ(read(at("outside/keep.txt")).value(), "keep");

    // A link on its own goes as a link.
    shell("ln -s " + outside.text() + " " + at("link").text());
    ASSERT_TRUE(m_files->remove(at("link")));
    EXPECT_EQ(read(at("outside/keep.txt")).value(), "keep");

    // Removing again reports NOT_FOUND, and the root, RemotePath(), is refused as
    // INVALID_ARGUMENT.
    EXPECT_EQ(m_files->remove(at("tree")).error().code, "NOT_FOUND");
    EXPECT_EQ(m_files->remove(RemotePath()).error().code, "INVALID_ARGUMENT");
}

TEST_F(RemoteFilesTest, HostileFileNamesAreTakenLiterally)
{
    // The "sudo" path here runs the same commands under "env" (the test account has no sudo rights).
    RemoteFiles elevated(m_link, RemoteFiles::Options {"env --"});
    struct Case
    {
        const char *name;
        RemoteFiles *files;
        bool sudo;
    };
    // In the "shell" case, sudo is set, so the same calls go through shell commands. That case
    // checks the quoting of the hostile names.
    const Case cases[] = {{"sftp", m_files.get(), false}, {"shell", &elevated, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works in its own directory under work, named after the case.
        const RemotePath directory = *at(c.name).child(hostileName + " dir");
        const RemotePath file = *directory.child(hostileName);
        const RemotePath renamed = *directory.child(hostileName + " 2");

        auto made = c.files->createDirectory(directory, c.sudo);
        ASSERT_TRUE(made) << made.error().message;
        auto created = c.files->createFile(file, c.sudo);
        ASSERT_TRUE(created) << created.error().message;
        // Creating the same hostile name again fails, which shows the name was matched exactly.
        EXPECT_EQ(c.files->createFile(file, c.sudo).error().code, "FILE_ALREADY_EXISTS");
        // The content itself holds quotes and a command substitution, so it must pass through as
        // plain data.
        const std::string text = "line 1\n'$(echo no)'\n";
        ASSERT_TRUE(c.files->saveContent(file, text, c.sudo));
        EXPECT_EQ(read(file).value(), text);
        auto moved = c.files->rename(file, renamed, c.sudo);
        ASSERT_TRUE(moved) << moved.error().message;

        // Listed through plain SFTP in both cases, so the shell case is checked by a separate
        // route.
        auto listing = m_files->tree(directory);
        ASSERT_TRUE(listing) << listing.error().message;
        ASSERT_EQ(listing->items.size(), 1u);
        EXPECT_EQ(listing->items[0].name, hostileName + " 2");
        EXPECT_EQ(listing->items[0].size, text.size());

        auto removed = c.files->remove(directory, c.sudo);
        ASSERT_TRUE(removed) << removed.error().message;
        EXPECT_EQ(c.files->remove(directory, c.sudo).error().code, "NOT_FOUND");
    }
    // Nothing ran: no "injected" file anywhere the commands could have made one.
    EXPECT_EQ(shell("find ~ -name injected | wc -l"), "0\n");
}

TEST_F(RemoteFilesTest, SudoRefusalAndDeniedAccessSayPermissionDenied)
{
    // Every refusal below depends on an account that is not root.
    ASSERT_NE(s_sshd->username(), "root") << "the test account must not be root";
    const RemotePath hostile = *at("sudo").child(hostileName);
    // All five pass sudo=true with the default options. The account has no sudo rights, so each
    // must be refused without the hostile name running anything.
    const Expected<void> refused[] = {
        m_files->createDirectory(at("sudo/dir"), true), m_files->createFile(hostile, true),
        m_files->rename(at("a"), hostile, true),        m_files->remove(hostile, true),
        m_files->saveContent(hostile, "text", true),
    };
    for (const auto &result : refused) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, "FILE_PERMISSION_DENIED");
        EXPECT_NE(result.error().message.find("Permission denied"), std::string::npos)
            << result.error().message;
    }
    EXPECT_EQ(shell("find ~ -name injected | wc -l"), "0\n");

    // Without sudo, SFTP refusals carry the same text.
    const auto denied = {
        m_files->createDirectory(*RemotePath::parse("/brivane-denied/x")),
        m_files->createFile(*RemotePath::parse("/etc/brivane-denied")),
        m_files->saveContent(*RemotePath::parse("/etc/hostname"), "x"),
    };
    // Each of these is refused by ordinary file permissions over SFTP.
    for (const auto &result : denied) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, "FILE_PERMISSION_DENIED");
        EXPECT_NE(result.error().message.find("Permission denied"), std::string::npos)
            << result.error().message;
    }
}

TEST_F(RemoteFilesTest, AClosedLinkGivesAnErrorNotACrash)
{
    ASSERT_TRUE(m_files->saveContent(at("f.txt"), "x"));
    // The link is closed while m_files still holds it, so every later call must return an error.
    // TearDown then skips the remove because the link is not alive.
    m_link->disconnect();
    auto listing = m_files->tree(m_work);
    ASSERT_FALSE(listing);
    EXPECT_EQ(listing.error().code, "SSH_LINK_UNAVAILABLE");
    PatternReader reader(10);
    EXPECT_FALSE(m_files->upload(at("g.txt"), reader));
    // The sudo variant fails too on the closed link.
    EXPECT_FALSE(m_files->createDirectory(at("d"), true));
}

TEST_F(RemoteFilesTest, ReopensSftpAfterItsChannelEnds)
{
    ASSERT_TRUE(m_files->saveContent(at("f.txt"), "x"));
    // The sftp-server process goes away; the link itself stays.
    // (The brackets keep the pattern from matching the shell that runs pkill.)
    shell("pkill -u \"$(id -u)\" -f '[s]ftp-server|[@]internal-sftp'");
    (void)m_files->content(at("f.txt")); // may fail once while the end is noticed
    // The second attempt must succeed, reopening SFTP on the same link.
    auto again = m_files->content(at("f.txt"));
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->content, "x");
}

} // namespace
