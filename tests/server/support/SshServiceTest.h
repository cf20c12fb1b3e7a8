#pragma once

#include "sshd/TestSshd.h"
#include "support/ServerProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace brivane::server::testing {

// A fixture whose tests share one test sshd and one brivane-server, started once for the whole suite. Every
// test ends with the sshd's sessions kicked, so the next one starts without live links. A suite whose server
// needs settings of its own declares its own SetUpTestSuite that calls startSuite with them.
class SshServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { startSuite(); }
    static void startSuite(std::vector<std::string> serverArguments = {})
    {
        s_sshd = std::make_unique<test::TestSshd>();
        s_server = ServerProcess::start(std::move(serverArguments));
    }
    static void TearDownTestSuite()
    {
        s_server.reset();
        s_sshd.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_sshd->running()) << s_sshd->error();
        ASSERT_NE(s_server, nullptr);
    }
    void TearDown() override { s_sshd->kickAllSessions(); }

    inline static std::unique_ptr<test::TestSshd> s_sshd;
    inline static std::unique_ptr<ServerProcess> s_server;
};

} // namespace brivane::server::testing
