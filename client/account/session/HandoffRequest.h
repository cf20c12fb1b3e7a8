#pragma once

#include <QString>

namespace brivane::client {

// One desktop hand-off as the app starts it: the id the web page and the poll know it by, and its proof key
// (S256). The verifier stays in memory and leaves the app only in the code exchange; the page sees only the
// challenge, URL-safe Base64 without padding of the verifier's SHA-256.
struct HandoffRequest
{
    QString requestId;
    QString verifier;
    QString challenge;

    // A random version 4 UUID and a verifier of 32 bytes from the system's secure generator.
    static HandoffRequest create();
    static QString challengeFor(const QString &verifier);
};

} // namespace brivane::client
