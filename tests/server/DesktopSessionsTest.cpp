#include "web/DesktopSessions.h"

#include <gtest/gtest.h>

using namespace brivane::server;
using namespace std::chrono_literals;

namespace {

const DesktopSessions::Clock::time_point Start {};

DesktopSignInResult resultFor(const std::string &email)
{
    DesktopSignInResult result;
    result.accessToken = "token-of-" + email;
    result.email = email;
    return result;
}

TEST(DesktopSessionsTest, aResultIsHandedOutOnceWithinFiveMinutes)
{
    DesktopSessions sessions;
    EXPECT_FALSE(sessions.take("request-1", Start));
    sessions.put("request-1", resultFor("a@x"), Start);
    sessions.put("request-2", resultFor("b@x"), Start);

    const auto taken = sessions.take("request-1", Start + 4min + 59s);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->accessToken, "token-of-a@x");
    EXPECT_FALSE(sessions.take("request-1", Start + 4min + 59s));
    EXPECT_FALSE(sessions.take("request-2", Start + 5min)) << "expired";
}

TEST(DesktopSessionsTest, aFullTableDropsTheOldestAndALaterResultReplacesAnEarlierOne)
{
    DesktopSessions sessions(5min, 2);
    sessions.put("request-1", resultFor("a@x"), Start);
    sessions.put("request-2", resultFor("b@x"), Start + 1s);
    sessions.put("request-2", resultFor("c@x"), Start + 2s);
    sessions.put("request-3", resultFor("d@x"), Start + 3s);
    EXPECT_FALSE(sessions.take("request-1", Start + 4s));
    EXPECT_EQ(sessions.take("request-2", Start + 4s)->email, "c@x");
    EXPECT_EQ(sessions.take("request-3", Start + 4s)->email, "d@x");
}

TEST(DesktopSessionsTest, requestIdsAreCheckedForLengthAndCharacters)
{
    for (const char *valid : {"6f1c2b8e-0d4a-4c3a-9e2f-1b2c3d4e5f60", "lx3k2p1a-0.4fzyyx1k", "abc_DEF.123"})
        EXPECT_TRUE(DesktopSessions::isValidRequestId(valid)) << valid;
    for (const std::string &invalid :
         {std::string("short"), std::string(129, 'a'), std::string("with space 123"),
          std::string("slash/in/the/id"), std::string("percent%41abc")})
        EXPECT_FALSE(DesktopSessions::isValidRequestId(invalid)) << invalid;
}

} // namespace
