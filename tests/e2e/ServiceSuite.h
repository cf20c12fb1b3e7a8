#pragma once

#include "sshd/TestSshd.h"
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace brivane::test {

// A suite of cases against the real brivane-server and a real sshd, with one user signed up through the
// desktop sign-in page. The suite starts them once (startService in SetUpTestSuite) and stops them after
// its last case.
class ServiceSuite : public ::testing::Test
{
protected:
    static void startService(const std::string &email, TestSshd::Options options = {})
    {
        s_sshd = std::make_unique<TestSshd>(options);
        s_server = server::testing::ServerProcess::start();
        if (s_server)
            s_token = QString::fromStdString(
                server::testing::signUpThroughDesktopSignIn(s_server->webPort(), email, "a long passphrase 1"));
    }

    // Whether the service, the host and the user are there and the host takes passwords. When not, the
    // case has been failed (fatally, so its body does not run) or skipped, and SetUp returns.
    static bool serviceReady()
    {
        if (!s_sshd || !s_sshd->running()) {
            [] { FAIL() << "sshd did not start: " << (s_sshd ? s_sshd->error() : std::string("not started")); }();
            return false;
        }
        if (!s_server || s_token.isEmpty()) {
            [] { FAIL() << "the service did not start or signing up failed"; }();
            return false;
        }
        if (!s_sshd->passwordLoginAvailable()) {
            [] { GTEST_SKIP() << "password login needs the throwaway account made when running as root"; }();
            return false;
        }
        return true;
    }

    static void TearDownTestSuite()
    {
        s_server.reset();
        s_sshd.reset();
    }

    inline static std::unique_ptr<TestSshd> s_sshd;
    inline static std::unique_ptr<server::testing::ServerProcess> s_server;
    inline static QString s_token;
};

} // namespace brivane::test
