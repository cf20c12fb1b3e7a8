#include "vault/KeyEncryption.h"

#include <QByteArray>
#include <QStringList>
#include <QtEndian>

#include <optional>

namespace brivane::client {
namespace {

const QString kOpenSshBegin = QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----");
const QString kOpenSshEnd = QStringLiteral("-----END OPENSSH PRIVATE KEY-----");
const QByteArray kOpenSshMagic = QByteArrayLiteral("openssh-key-v1\0");
// Enough base64 for the magic, the length and the longest cipher name.
constexpr qsizetype kHeaderBase64Chars = 128;

// The cipher name of an OpenSSH key's binary header; nothing when the header cannot be read.
std::optional<QByteArray> openSshCipher(const QString &key)
{
    const qsizetype begin = key.indexOf(kOpenSshBegin);
    if (begin < 0)
        return std::nullopt;
    const qsizetype bodyStart = begin + kOpenSshBegin.size();
    qsizetype bodyEnd = key.indexOf(kOpenSshEnd, bodyStart);
    if (bodyEnd < 0)
        bodyEnd = key.size();

    QByteArray base64;
    for (qsizetype i = bodyStart; i < bodyEnd && base64.size() < kHeaderBase64Chars; ++i) {
        const QChar c = key.at(i);
        if (!c.isSpace())
            base64.append(char(c.toLatin1()));
    }
    base64.truncate(base64.size() - base64.size() % 4);
    const QByteArray header = QByteArray::fromBase64(base64);
    if (!header.startsWith(kOpenSshMagic) || header.size() < kOpenSshMagic.size() + 4)
        return std::nullopt;
    const auto length = qFromBigEndian<quint32>(header.constData() + kOpenSshMagic.size());
    const qsizetype nameStart = kOpenSshMagic.size() + 4;
    if (length == 0 || length > 64 || header.size() < nameStart + qsizetype(length))
        return std::nullopt;
    return header.mid(nameStart, length);
}

} // namespace

bool isEncryptedPrivateKey(const QString &key)
{
    if (const std::optional<QByteArray> cipher = openSshCipher(key))
        return *cipher != "none";
    if (key.contains(QStringLiteral("-----BEGIN ENCRYPTED PRIVATE KEY-----")))
        return true;
    if (!key.contains(QStringLiteral("-----BEGIN ")))
        return false;
    const QStringList lines = key.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QStringLiteral("Proc-Type:"), Qt::CaseInsensitive) &&
            trimmed.contains(QStringLiteral("ENCRYPTED"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace brivane::client
