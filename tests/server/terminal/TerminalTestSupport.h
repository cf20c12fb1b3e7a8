#pragma once

#include "SshTestSupport.h"
#include "ssh/MemoryHostKeyStore.h"
#include "ssh/SshLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace brivane::server::terminal::testing {

// One test sshd for the whole program, and a fresh link to it for each test.
class SshdTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<ssh::SshLink> connectLink();

    static test::TestSshd *s_sshd;
    ssh::MemoryHostKeyStore m_hostKeys;
    std::shared_ptr<ssh::SshLink> m_link;
};

// Calls `read` until the collected text contains `needle` or `timeout` passes; gives all it collected.
std::string readUntil(const std::function<std::string()> &read, const std::string &needle,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The numbers of every line that reads "n<digits>" on the screen, in order of appearance.
std::vector<long> numberedLines(const std::string &output);

// True when `numbers` is exactly first, first+1, …, last.
::testing::AssertionResult isRun(const std::vector<long> &numbers, long first, long last);

} // namespace brivane::server::terminal::testing
