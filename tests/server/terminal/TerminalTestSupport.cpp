/*
 * Provides a gtest fixture that shares one test sshd across a test suite and opens a fresh SSH
 * link to it before each test. It also provides helpers for terminal output: readUntil polls a
 * reader for a text, numberedLines extracts the numbers of lines shaped n<digits>, and isRun
 * checks that they form one unbroken ascending run.
 */
#include "TerminalTestSupport.h"

#include <string_view>
#include <thread>

namespace brivane::server::terminal::testing {

// Set only between SetUpTestSuite and TearDownTestSuite; SetUp dereferences it, so no test may run
// outside that window.
test::TestSshd *SshdTest::s_sshd = nullptr;

void SshdTest::SetUpTestSuite()
{
    s_sshd = new test::TestSshd();
}

void SshdTest::TearDownTestSuite()
{
    delete s_sshd;
    s_sshd = nullptr;
}

void SshdTest::SetUp()
{
    // An ASSERT here skips the test body, so a failed sshd start is reported once, with its error
    // text.
    ASSERT_TRUE(s_sshd->running()) << s_sshd->error();
    m_link = connectLink();
    ASSERT_TRUE(m_link);
}

void SshdTest::TearDown()
{
    // Sessions hold their link while they run; end it so that nothing outlives the test.
    if (m_link)
        m_link->disconnect();
}

std::shared_ptr<ssh::SshLink> SshdTest::connectLink()
{
    auto link = ssh::SshLink::connect(
        ssh::ConnectRequest {ssh::testing::targetFor(*s_sshd, ssh::testing::Login::Ed25519Key), std::nullopt},
        ssh::HostKeyTrust(m_hostKeys, "user-1"), ssh::StartupCommand::Skip);
    // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
    // void; the null return lets SetUp's ASSERT stop the test.
    EXPECT_TRUE(link) << link.error().message;
    return link ? link.value() : nullptr;
}

std::string readUntil(const std::function<std::string()> &read, const std::string &needle,
                      std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string collected;
    // The needle is searched in everything collected, so it is found even when split across two
    // chunks; on timeout the partial text is returned.
    while (collected.find(needle) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        const std::string chunk = read();
        if (chunk.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        collected += chunk;
    }
    return collected;
}

std::vector<long> numberedLines(const std::string &output)
{
    std::vector<long> numbers;
    std::size_t begin = 0;
    // Only text ended by a newline is examined; a final piece with no newline is ignored.
    for (std::size_t end = output.find('\n'); end != std::string::npos; end = output.find('\n', begin)) {
        std::string_view line(output.data() + begin, end - begin);
        begin = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A carriage return inside the line starts it over, as on the screen (bash's bracketed-paste
        // switch ends in one right before a command's output).
        if (const auto restart = line.rfind('\r'); restart != std::string_view::npos)
            line.remove_prefix(restart + 1);
        if (line.size() < 2 || line.front() != 'n')
            continue;
        const std::string_view digits = line.substr(1);
        // For example "n12" adds 12, while "n12a" or "nx" are skipped.
        if (digits.find_first_not_of("0123456789") == std::string_view::npos)
            numbers.push_back(std::stol(std::string(digits)));
    }
    return numbers;
}

::testing::AssertionResult isRun(const std::vector<long> &numbers, long first, long last)
{
    // A list of the wrong length fails with counts rather than a position, e.g. first 3 and last 5
    // need exactly three numbers.
    if (numbers.size() != static_cast<std::size_t>(last - first + 1))
        return ::testing::AssertionFailure()
            << numbers.size() << " numbered lines, expected " << (last - first + 1);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] != first + static_cast<long>(i))
            return ::testing::AssertionFailure()
                << "line " << i << " is n" << numbers[i] << ", expected n" << (first + static_cast<long>(i));
    }
    return ::testing::AssertionSuccess();
}

} // namespace brivane::server::terminal::testing
