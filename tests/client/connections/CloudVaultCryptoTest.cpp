// The cloud vault's cipher: what it seals opens only with the same key, and it speaks WebCrypto's
// PBKDF2 + AES-GCM exactly, checked against Node's WebCrypto both ways with vectors made at test time.
#include "vaultsync/DeviceKey.h"
#include "vaultsync/VaultCrypto.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace brivane::client;
namespace crypto = brivane::client::vaultcrypto;

namespace {

// A password and payload that are not ASCII, so that UTF-8 handling on both sides is part of the check.
const QString kPassword = QStringLiteral("corr\u00e9ct h\u00f6rse \u5bc6\u7801 \U0001F511");
const QByteArray kPlaintext =
    QStringLiteral(R"({"version":1,"credentials":{"c-1":{"authType":1,"password":"p\u00e4ss"}}})").toUtf8();

const char *kNodeScript = R"JS(
const { webcrypto, createHash } = require('crypto');
const subtle = webcrypto.subtle;
const input = JSON.parse(require('fs').readFileSync(0, 'utf8'));
const b64 = (bytes) => Buffer.from(bytes).toString('base64');
async function key(password, salt) {
  const material = await subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveKey']);
  return subtle.deriveKey({ name: 'PBKDF2', salt, iterations: 250000, hash: 'SHA-256' }, material,
                          { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
}
(async () => {
  let out;
  if (input.mode === 'seal') {
    const salt = webcrypto.getRandomValues(new Uint8Array(16));
    const iv = webcrypto.getRandomValues(new Uint8Array(12));
    const data = await subtle.encrypt({ name: 'AES-GCM', iv }, await key(input.password, salt),
                                      new TextEncoder().encode(input.plaintext));
    const blob = JSON.stringify({ iv: b64(iv), data: b64(data) });
    out = { salt: b64(salt), blob, sha: createHash('sha256').update(blob, 'utf8').digest('base64') };
  } else if (input.mode === 'open') {
    const blob = JSON.parse(input.blob);
    const plain = await subtle.decrypt({ name: 'AES-GCM', iv: Buffer.from(blob.iv, 'base64') },
                                       await key(input.password, Buffer.from(input.salt, 'base64')),
                                       Buffer.from(blob.data, 'base64'));
    out = { plaintext: new TextDecoder().decode(plain) };
  } else {
    const imported = await subtle.importKey('jwk', input.jwk, { name: 'ECDH', namedCurve: 'P-256' }, true, []);
    out = { rawLength: (await subtle.exportKey('raw', imported)).byteLength };
  }
  process.stdout.write(JSON.stringify(out));
})().catch((e) => { process.stderr.write(String(e)); process.exit(2); });
)JS";

class NodeWebCrypto : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (m_node.isEmpty())
            GTEST_SKIP() << "node is not installed";
    }

    QJsonObject run(const QJsonObject &input)
    {
        QProcess node;
        node.start(m_node, {QStringLiteral("-e"), QString::fromUtf8(kNodeScript)});
        node.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
        node.closeWriteChannel();
        EXPECT_TRUE(node.waitForFinished(60000));
        EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(node.readAllStandardOutput()).object();
    }

    QString m_node;
};

TEST(VaultCrypto, sealedBlobOpensWithItsKeyOnlyAndNeverRepeats)
{
    const QByteArray salt = crypto::randomBytes(crypto::SALT_BYTES);
    const QByteArray key = crypto::deriveKey(kPassword, salt);
    ASSERT_EQ(key.size(), 32);
    EXPECT_EQ(crypto::deriveKey(kPassword, salt), key) << "the derivation is deterministic";

    const QString first = crypto::sealBlob(key, kPlaintext);
    const QString second = crypto::sealBlob(key, kPlaintext);
    EXPECT_NE(first, second) << "a fresh IV each time";
    const QJsonObject blob = QJsonDocument::fromJson(first.toUtf8()).object();
    EXPECT_EQ(QByteArray::fromBase64(blob.value("iv").toString().toLatin1()).size(), crypto::IV_BYTES);
    EXPECT_EQ(QByteArray::fromBase64(blob.value("data").toString().toLatin1()).size(),
              kPlaintext.size() + crypto::TAG_BYTES);

    const auto opened = crypto::openBlob(key, first);
    ASSERT_TRUE(opened) << opened.error().toStdString();
    EXPECT_EQ(*opened, kPlaintext);

    EXPECT_FALSE(crypto::openBlob(crypto::deriveKey(QStringLiteral("wrong"), salt), first));
    QByteArray data = QByteArray::fromBase64(blob.value("data").toString().toLatin1());
    data[0] = char(data[0] ^ 1);
    const QJsonObject tampered {{"iv", blob.value("iv")}, {"data", QString::fromLatin1(data.toBase64())}};
    EXPECT_FALSE(crypto::openBlob(key, QJsonDocument(tampered).toJson(QJsonDocument::Compact)));
    for (const char *broken :
         {"", "not json", R"({"iv":"AAAA","data":"AAAA"})", R"({"iv":"!!","data":"??"})"})
        EXPECT_FALSE(crypto::openBlob(key, QString::fromLatin1(broken))) << broken;
}

TEST_F(NodeWebCrypto, weOpenWhatWebCryptoSealed)
{
    const QJsonObject sealed =
        run({{"mode", "seal"}, {"password", kPassword}, {"plaintext", QString::fromUtf8(kPlaintext)}});
    const QByteArray salt = QByteArray::fromBase64(sealed.value("salt").toString().toLatin1());
    const QString blob = sealed.value("blob").toString();
    ASSERT_EQ(salt.size(), crypto::SALT_BYTES);

    const auto opened = crypto::openBlob(crypto::deriveKey(kPassword, salt), blob);
    ASSERT_TRUE(opened) << opened.error().toStdString();
    EXPECT_EQ(*opened, kPlaintext);
    EXPECT_EQ(crypto::sha256Base64(blob), sealed.value("sha").toString());
}

TEST_F(NodeWebCrypto, webCryptoOpensWhatWeSealed)
{
    const QByteArray salt = crypto::randomBytes(crypto::SALT_BYTES);
    const QString blob = crypto::sealBlob(crypto::deriveKey(kPassword, salt), kPlaintext);
    const QJsonObject opened = run({{"mode", "open"},
                                    {"password", kPassword},
                                    {"salt", QString::fromLatin1(salt.toBase64())},
                                    {"blob", blob}});
    EXPECT_EQ(opened.value("plaintext").toString().toUtf8(), kPlaintext);
}

TEST_F(NodeWebCrypto, theDevicePublicKeyIsAJwkWebCryptoImports)
{
    const DeviceKeyPair pair = generateDeviceKeyPair();
    EXPECT_TRUE(pair.privatePem.startsWith(QStringLiteral("-----BEGIN PRIVATE KEY-----")));
    EXPECT_FALSE(pair.publicJwk.contains(QStringLiteral("d"))) << "the private scalar stays out of the JWK";
    const QJsonObject imported = run({{"mode", "jwk"}, {"jwk", pair.publicJwk}});
    EXPECT_EQ(imported.value("rawLength").toInt(), 65) << "an uncompressed P-256 point";
}

} // namespace
