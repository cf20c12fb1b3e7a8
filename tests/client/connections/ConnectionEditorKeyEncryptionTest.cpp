// Telling a passphrase-protected private key from a plain one, on keys ssh-keygen makes and on headers.
#include "vault/KeyEncryption.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brivane::client;

namespace {

// A fresh key from ssh-keygen; empty when it cannot be made here.
QString generatedKey(const QTemporaryDir &dir, const QString &name, const QStringList &arguments)
{
    const QString path = dir.filePath(name);
    QProcess keygen;
    keygen.start(QStringLiteral("ssh-keygen"),
                 QStringList {QStringLiteral("-q"), QStringLiteral("-f"), path} + arguments);
    if (!keygen.waitForFinished(30000) || keygen.exitCode() != 0)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST(KeyEncryption, KeysMadeBySshKeygenAreToldApart)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ssh-keygen")).isEmpty())
        GTEST_SKIP() << "ssh-keygen is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        QString name;
        QStringList arguments;
        bool encrypted;
    };
    const QList<Case> cases {
        {"ed25519-plain", {"-t", "ed25519", "-N", ""}, false},
        {"ed25519-phrase", {"-t", "ed25519", "-N", "correct horse"}, true},
        {"rsa-plain", {"-t", "rsa", "-b", "1024", "-N", ""}, false},
        {"rsa-phrase", {"-t", "rsa", "-b", "1024", "-N", "correct horse"}, true},
        {"rsa-pem-phrase", {"-t", "rsa", "-b", "1024", "-m", "PEM", "-N", "correct horse"}, true},
        {"rsa-pem-plain", {"-t", "rsa", "-b", "1024", "-m", "PEM", "-N", ""}, false},
        {"ecdsa-pkcs8-phrase", {"-t", "ecdsa", "-m", "PKCS8", "-N", "correct horse"}, true},
    };
    for (const Case &c : cases) {
        const QString key = generatedKey(dir, c.name, c.arguments);
        ASSERT_FALSE(key.isEmpty()) << c.name.toStdString();
        EXPECT_EQ(isEncryptedPrivateKey(key), c.encrypted) << c.name.toStdString();
        // Pasted keys come with Windows line ends or surrounding blanks.
        QString pasted = key;
        pasted.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        EXPECT_EQ(isEncryptedPrivateKey(QStringLiteral("  ") + pasted), c.encrypted) << c.name.toStdString();
    }
}

TEST(KeyEncryption, HeadersDecideAndAnythingUnreadableIsNotEncrypted)
{
    // "openssh-key-v1\0" + uint32 length + cipher name, in base64.
    const auto openssh = [](const QByteArray &cipher) {
        QByteArray header = QByteArrayLiteral("openssh-key-v1") + '\0';
        const quint32 length = cipher.size();
        header += char(length >> 24);
        header += char(length >> 16);
        header += char(length >> 8);
        header += char(length);
        header += cipher + QByteArrayLiteral("\0\0\0\4bcryptpadding");
        const QByteArray base64 = header.toBase64();
        return QStringLiteral(
                   "-----BEGIN OPENSSH PRIVATE KEY-----\n%1\n%2\n-----END OPENSSH PRIVATE KEY-----\n")
            .arg(QString::fromLatin1(base64.left(20)), QString::fromLatin1(base64.mid(20)));
    };
    const QList<std::pair<QString, bool>> cases {
        {openssh("none"), false},
        {openssh("aes256-ctr"), true},
        {openssh("aes256-gcm@openssh.com"), true},
        {"-----BEGIN OPENSSH PRIVATE KEY-----\nnot base64 at all\n-----END OPENSSH PRIVATE KEY-----", false},
        {"-----BEGIN OPENSSH PRIVATE KEY-----\n", false},
        {"-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,AA\n\nabc\n"
         "-----END RSA PRIVATE KEY-----",
         true},
        {"-----BEGIN EC PRIVATE KEY-----\nabc\n-----END EC PRIVATE KEY-----", false},
        {"-----BEGIN ENCRYPTED PRIVATE KEY-----\nabc\n-----END ENCRYPTED PRIVATE KEY-----", true},
        {"-----BEGIN PRIVATE KEY-----\nabc\n-----END PRIVATE KEY-----", false},
        {"", false},
        {"Proc-Type: 4,ENCRYPTED", false},
    };
    for (const auto &[key, encrypted] : cases)
        EXPECT_EQ(isEncryptedPrivateKey(key), encrypted) << key.left(60).toStdString();
}
