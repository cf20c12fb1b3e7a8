/*
 * Checks the framing used to pass launch links between processes. encodeLinkMessage produces a
 * length-prefixed JSON body, and takeLinkMessage takes one whole message off the front of a
 * growing buffer. takeLinkMessage yields nothing while a message is incomplete and a failed result
 * for framing or content it refuses. Otherwise it yields the decoded links and removes the
 * consumed bytes.
 */
#include "services/LinkMessage.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace brivane::host;

namespace {

// Builds a message by hand: the body length is written big-endian into the first four header
// bytes, so a body like "not json" gets the length 8 ahead of it.
QByteArray frame(const QByteArray &body)
{
    QByteArray header(LINK_MESSAGE_HEADER_BYTES, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), header.data());
    return header + body;
}

TEST(LinkMessageTest, AMessageArrivingByteByByteIsTakenWhenWholeAndTheNextOneFollows)
{
    const QStringList first {"corvane://auth/callback?token=x", "corvane://second"};
    const QStringList second {};
    auto a = encodeLinkMessage(first);
    auto b = encodeLinkMessage(second);
    ASSERT_TRUE(a.ok() && b.ok());
    const QByteArray stream = *a + *b;

    QByteArray buffer;
    QList<QStringList> taken;
    for (char byte : stream) {
        buffer.append(byte);
        // Looping until nothing comes back drains every complete message the latest byte finished;
        // the empty buffer expected afterwards shows each taken message is cut from the front.
        while (auto message = takeLinkMessage(buffer)) {
            ASSERT_TRUE(message->ok()) << message->error().toStdString();
            taken.append(message->value());
        }
    }
    EXPECT_EQ(taken, (QList<QStringList> {first, second}));
    EXPECT_TRUE(buffer.isEmpty());
}

TEST(LinkMessageTest, RefusesWhatIsNotAMessage)
{
    QByteArray hugeHeader(LINK_MESSAGE_HEADER_BYTES, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(MAX_LINK_MESSAGE_BYTES + 1), hugeHeader.data());
    // Every case must come back as a failed result rather than as nothing, so each is refused at
    // once instead of being treated as incomplete.
    const QByteArray cases[] = {
        hugeHeader, // refused from the header alone, before the body is read
        QByteArray("\xff\xff\xff\xff", 4), // 4 GiB
        frame(""), // empty
        frame("not json"),
        frame(R"(["corvane://x"])"),
        frame(R"({"links": "corvane://x"})"),
        frame(R"({"links": ["corvane://x", 7]})"),
        frame("{\"links\": [\"corvane://\xc3\x28\"]}"), // invalid UTF-8
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toHex().left(40).toStdString());
        QByteArray buffer = bytes;
        auto message = takeLinkMessage(buffer);
        ASSERT_TRUE(message.has_value());
        EXPECT_FALSE(message->ok());
    }
}

TEST(LinkMessageTest, LinksTooLongToHandOverAreRefusedBySender)
{
    // The prefix plus the maximum count of characters already passes the body limit before any
    // JSON is added, so encoding fails on the sender side.
    EXPECT_FALSE(
        encodeLinkMessage({QStringLiteral("corvane://") + QString(MAX_LINK_MESSAGE_BYTES, 'a')}).ok());
}

} // namespace
