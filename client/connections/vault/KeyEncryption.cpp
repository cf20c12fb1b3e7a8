#include "vault/KeyEncryption.h"

#include <QList>

#include <optional>

namespace brivane::client {
namespace {

const QByteArray kOpenSshMagic("openssh-key-v1\0", 15);

// The lines between the armour, and the label the armour names ("RSA PRIVATE KEY").
struct Armoured
{
    QByteArray label;
    QList<QByteArray> lines;
};

std::optional<Armoured> firstArmouredBlock(const QByteArray &text)
{
    static const QByteArray begin("-----BEGIN ");
    static const QByteArray end("-----END ");
    static const QByteArray dashes("-----");
    std::optional<Armoured> block;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!block) {
            if (line.startsWith(begin) && line.endsWith(dashes) && line.size() > begin.size() + dashes.size())
                block = Armoured {line.mid(begin.size(), line.size() - begin.size() - dashes.size()), {}};
            continue;
        }
        if (line.startsWith(end))
            return line == end + block->label + dashes ? block : std::nullopt;
        block->lines.append(line);
    }
    return std::nullopt; // no armour, or one that is never closed
}

quint32 bigEndian32(const QByteArray &bytes, qsizetype at)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

// The body is "openssh-key-v1\0", then the cipher name as a length-prefixed string: "none" for a key
// without a passphrase.
PrivateKeyForm classifyOpenSsh(const QList<QByteArray> &lines)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(lines.join(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return PrivateKeyForm::NotAPrivateKey;
    const QByteArray &body = *decoded;
    if (!body.startsWith(kOpenSshMagic) || body.size() < kOpenSshMagic.size() + 4)
        return PrivateKeyForm::NotAPrivateKey;
    const quint32 length = bigEndian32(body, kOpenSshMagic.size());
    const qsizetype nameAt = kOpenSshMagic.size() + 4;
    if (length == 0 || length > 64 || nameAt + qsizetype(length) > body.size())
        return PrivateKeyForm::NotAPrivateKey;
    return body.mid(nameAt, length) == "none" ? PrivateKeyForm::Plain : PrivateKeyForm::Encrypted;
}

// Traditional PEM keys say in a header that they are encrypted.
PrivateKeyForm classifyPem(const QList<QByteArray> &lines)
{
    for (const QByteArray &line : lines) {
        if (!line.contains(':'))
            break; // the headers end where the base64 begins
        const QByteArray compact = QByteArray(line).replace(' ', QByteArray());
        if (compact.compare("Proc-Type:4,ENCRYPTED", Qt::CaseInsensitive) == 0)
            return PrivateKeyForm::Encrypted;
    }
    return PrivateKeyForm::Plain;
}

} // namespace

PrivateKeyForm classifyPrivateKeyText(const QByteArray &text)
{
    const std::optional<Armoured> block = firstArmouredBlock(text);
    if (!block)
        return PrivateKeyForm::NotAPrivateKey;
    if (block->label == "OPENSSH PRIVATE KEY")
        return classifyOpenSsh(block->lines);
    if (block->label == "ENCRYPTED PRIVATE KEY")
        return PrivateKeyForm::Encrypted;
    if (block->label == "PRIVATE KEY")
        return PrivateKeyForm::Plain;
    if (block->label == "RSA PRIVATE KEY" || block->label == "DSA PRIVATE KEY" ||
        block->label == "EC PRIVATE KEY")
        return classifyPem(block->lines);
    return PrivateKeyForm::NotAPrivateKey;
}

} // namespace brivane::client
