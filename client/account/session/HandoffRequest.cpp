/*
 * Creates a hand-off's id and S256 proof key, and derives the challenge from a verifier.
 */
#include "session/HandoffRequest.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUuid>

#include <array>

namespace brivane::client {

namespace {

constexpr auto kUrlSafe = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

} // namespace

HandoffRequest HandoffRequest::create()
{
    // Eight 32-bit words make the 32 random bytes; the array is zeroed once it has been copied.
    std::array<quint32, 8> random {}; // 32 bytes
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QByteArray bytes(reinterpret_cast<const char *>(random.data()), sizeof random);
    random.fill(0);
    HandoffRequest request;
    request.requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // 32 bytes in URL-safe Base64 without padding give a 43-character verifier, all ASCII, so the
    // Latin-1 conversions here and in challengeFor lose nothing.
    request.verifier = QString::fromLatin1(bytes.toBase64(kUrlSafe));
    request.challenge = challengeFor(request.verifier);
    return request;
}

QString HandoffRequest::challengeFor(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(kUrlSafe));
}

} // namespace brivane::client
