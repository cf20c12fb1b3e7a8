// Importing hosts from an ssh_config file end to end: a config file and key files in a temporary home, the
// preview, the runner against a fake service, and the client vault on an in-memory keyring.
#include "sshimport/SshConfigImportRunner.h"

#include "SshConfigImportFixture.h"
#include "sshconfig/SshConfigImport.h"

#include <QSignalSpy>

using namespace brivane;
using namespace brivane::client;
using test::existingConnection;
using test::openSshKey;

void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QByteArray kPlainKey = openSshKey("none");
const QByteArray kEncryptedKey = openSshKey("aes256-ctr");

struct ExpectedOutcome
{
    QString name;
    SshImportStatus status;
    QStringList notes = {}; // message keys
    QString via = {}; // the name of the jump connection it was created with
    QByteArray key = {}; // the private key the vault holds for it
    QString passphrase = {};
};

struct Case
{
    const char *name;
    QByteArray config;
    QList<std::pair<QString, QByteArray>> keyFiles; // path under the home directory, content
    QJsonArray existing;
    QStringList chosen;
    QHash<QString, QString> passphrases; // by key file path under the home directory
    QStringList expectedReads; // key file names, in order
    QList<ExpectedOutcome> outcomes;
};

struct RunnerTest : test::SshImportFixture
{
    SshImportReport runCase(const Case &c)
    {
        write(".ssh/config", c.config);
        for (const auto &[path, content] : c.keyFiles)
            write(path, content);
        load(c.existing);
        const Result<SshConfigPreview> preview =
            previewSshConfigImport(FileSystemSshConfigSource(), importContext());
        EXPECT_TRUE(preview.ok());

        SshConfigImportRunner runner(*store, keys);
        EXPECT_TRUE(keys->reads.isEmpty()) << "nothing is read before the user confirms";
        runner.prepare(*preview, c.chosen);
        for (const auto &[path, passphrase] : c.passphrases.asKeyValueRange())
            runner.setPassphrase(inHome(path), passphrase);
        return QCoro::waitFor(runner.run(true));
    }
};

std::string describe(const SshImportReport &report)
{
    QStringList lines;
    for (const SshImportOutcome &outcome : report.outcomes) {
        QStringList notes;
        for (const SshConfigReason &note : outcome.notes)
            notes.append(note.key);
        lines.append(
            QStringLiteral("%1 %2 [%3]").arg(outcome.name).arg(int(outcome.status)).arg(notes.join(',')));
    }
    return lines.join('\n').toStdString();
}

} // namespace

TEST_F(RunnerTest, CreatesJumpHostsFirstAndKeepsKeysOnTheDevice)
{
    const QByteArray bastionBlock = "Host bastion\n  HostName bastion.example.com\n  User jump\n"
                                    "  IdentityFile ~/.ssh/id_bastion\n";
    const QList<Case> cases = {
        {"a jump host with its own block is created first, from that block, even when not chosen",
         bastionBlock + "Host app\n  HostName 10.0.0.5\n  User deploy\n  ProxyJump bastion\n",
         {{".ssh/id_bastion", kPlainKey}},
         {},
         {"app"},
         {},
         {"id_bastion"},
         {{"bastion", SshImportStatus::Created, {"sshImportCreatedAsJump"}, {}, kPlainKey},
          {"app", SshImportStatus::Created, {}, "bastion"}}},
        {"a chosen jump host is created once and serves as the jump host",
         bastionBlock + "Host app\n  ProxyJump bastion\n",
         {{".ssh/id_bastion", kPlainKey}},
         {},
         {"bastion", "app"},
         {},
         {"id_bastion"},
         {{"bastion", SshImportStatus::Created, {}, {}, kPlainKey},
          {"app", SshImportStatus::Created, {}, "bastion"}}},
        {"a jump host that exists already is reused; its key file is not read",
         bastionBlock + "Host app\n  ProxyJump bastion\n",
         {{".ssh/id_bastion", kPlainKey}},
         {existingConnection("7", "gateway", "Bastion.example.com", 22, "jump")},
         {"app"},
         {},
         {},
         {{"app", SshImportStatus::Created, {}, "gateway"}}},
        {"two hosts through one jump endpoint without a block make one jump connection",
         "Host a\n  ProxyJump ops@gw.example.com:2202\nHost b\n  ProxyJump ops@gw.example.com:2202\n",
         {},
         {},
         {"a", "b"},
         {},
         {},
         {{"ops@gw.example.com:2202", SshImportStatus::Created, {"sshImportCreatedAsJump"}},
          {"a", SshImportStatus::Created, {}, "ops@gw.example.com:2202"},
          {"b", SshImportStatus::Created, {}, "ops@gw.example.com:2202"}}},
        {"an encrypted key goes to the vault with its passphrase; one left empty keeps the key out",
         "Host db\n  IdentityFile ~/.ssh/id_locked\nHost db2\n  IdentityFile ~/.ssh/id_locked2\n",
         {{".ssh/id_locked", kEncryptedKey}, {".ssh/id_locked2", kEncryptedKey}},
         {},
         {"db", "db2"},
         {{".ssh/id_locked", "open sesame"}},
         {"id_locked", "id_locked2"},
         {{"db", SshImportStatus::Created, {}, {}, kEncryptedKey, "open sesame"},
          {"db2", SshImportStatus::Created, {"sshImportPassphraseMissing"}}}},
        {"key files that are missing, unreadable or no private key: created without a credential, reported",
         "Host gone\n  IdentityFile ~/.ssh/id_gone\nHost dir\n  IdentityFile ~/.ssh/keys\n"
         "Host pub\n  IdentityFile ~/.ssh/id_ed25519.pub\nHost pw\n",
         {{".ssh/keys/placeholder", "x"},
          {".ssh/id_ed25519.pub", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAA me@here\n"}},
         {},
         {"gone", "dir", "pub", "pw"},
         {},
         {"id_gone", "keys", "id_ed25519.pub"},
         {{"gone", SshImportStatus::Created, {"sshImportKeyMissing"}},
          {"dir", SshImportStatus::Created, {"sshImportKeyUnreadable"}},
          {"pub", SshImportStatus::Created, {"sshImportKeyNotPrivate"}},
          {"pw", SshImportStatus::Created}}},
        {"duplicates are skipped; a refused jump host fails the hosts behind it; unchosen hosts stay out",
         "Host web\n  HostName web.example.com\n  User www\nHost edge\n  HostName refused.example.com\n"
         "Host inner\n  ProxyJump edge\nHost other\n",
         {},
         {existingConnection("3", "web", "web.example.com", 22, "www")},
         {"web", "inner"},
         {},
         {},
         {{"edge", SshImportStatus::Failed, {"sshImportCreateFailed"}},
          {"web", SshImportStatus::Duplicate, {"sshImportDuplicate"}},
          {"inner", SshImportStatus::Failed, {"sshImportJumpFailed"}}}},
    };

    refusedHosts = {QStringLiteral("refused.example.com")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(inHome(".ssh")).removeRecursively();
        created.clear();
        keys->reads.clear();
        const SshImportReport report = runCase(c);

        EXPECT_EQ(keys->reads, c.expectedReads);
        ASSERT_EQ(report.outcomes.size(), c.outcomes.size()) << describe(report);
        for (qsizetype i = 0; i < c.outcomes.size(); ++i) {
            const ExpectedOutcome &expected = c.outcomes.at(i);
            const SshImportOutcome &outcome = report.outcomes.at(i);
            SCOPED_TRACE(expected.name.toStdString());
            EXPECT_EQ(outcome.name, expected.name);
            EXPECT_EQ(outcome.status, expected.status) << describe(report);
            QStringList notes;
            for (const SshConfigReason &note : outcome.notes)
                notes.append(note.key);
            EXPECT_EQ(notes, expected.notes);
            if (expected.status != SshImportStatus::Created)
                continue;
            ASSERT_TRUE(outcome.connectionId);
            const std::optional<ConnectionRecord> record = store->connection(*outcome.connectionId);
            ASSERT_TRUE(record);
            EXPECT_EQ(record->jumpEnabled, !expected.via.isEmpty());
            if (!expected.via.isEmpty()) {
                const std::optional<ConnectionRecord> jump =
                    store->connection(record->jumpConnectionId.value_or(""));
                ASSERT_TRUE(jump);
                EXPECT_EQ(jump->name, expected.via);
            }
            const std::optional<Credential> credential = keychainCredential(*outcome.connectionId);
            if (expected.key.isEmpty()) {
                EXPECT_EQ(credential, std::nullopt) << "nothing to keep; the connect prompt asks";
                continue;
            }
            ASSERT_TRUE(credential);
            EXPECT_EQ(credential->privateKey, QString::fromLatin1(expected.key));
            EXPECT_EQ(credential->passphrase.value_or(""), expected.passphrase);
        }
        for (const QJsonObject &body : std::as_const(created)) {
            EXPECT_FALSE(body.contains("privateKey") || body.contains("passphrase") ||
                         body.contains("password"));
            EXPECT_FALSE(QJsonDocument(body).toJson().contains("PRIVATE KEY"));
        }
    }
}

TEST_F(RunnerTest, ReportsProgressAndStopsWhenCancelled)
{
    write(".ssh/config", "Host a\nHost b\nHost c\n");
    load({});
    const Result<SshConfigPreview> preview =
        previewSshConfigImport(FileSystemSshConfigSource(), importContext());
    ASSERT_TRUE(preview.ok());
    store->selectConnection(std::nullopt);

    SshConfigImportRunner runner(*store, keys);
    runner.prepare(*preview, {"a", "b", "c"});
    QSignalSpy progressed(&runner, &SshConfigImportRunner::progressed);
    // Stop once the first host is done: it is kept, the rest are not created.
    QObject::connect(&runner, &SshConfigImportRunner::stepFinished, &runner, [&runner] { runner.cancel(); });
    const SshImportReport report = QCoro::waitFor(runner.run(false));

    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.count(SshImportStatus::Created), 1);
    EXPECT_EQ(report.count(SshImportStatus::Cancelled), 2);
    EXPECT_EQ(created.size(), 1);
    ASSERT_EQ(progressed.size(), 1);
    EXPECT_EQ(progressed.first(), (QVariantList {0, 3, QStringLiteral("a")}));
    EXPECT_EQ(store->state().currentConnectionId, std::nullopt) << "the current connection is left alone";
    EXPECT_FALSE(runner.isRunning());
}

TEST(KeyFileClassification, ReadsOnlyTheArmourAndHeaders)
{
    struct Sample
    {
        const char *name;
        QByteArray text;
        KeyFileState state;
    };
    const QList<Sample> samples = {
        {"OpenSSH without a passphrase", openSshKey("none"), KeyFileState::Plain},
        {"OpenSSH with a cipher", openSshKey("aes256-ctr"), KeyFileState::Encrypted},
        {"OpenSSH with CRLF line ends", openSshKey("aes256-ctr").replace("\n", "\r\n"),
         KeyFileState::Encrypted},
        {"OpenSSH armour around something else",
         "-----BEGIN OPENSSH PRIVATE KEY-----\naGVsbG8gd29ybGQ=\n-----END OPENSSH PRIVATE KEY-----\n",
         KeyFileState::NotAPrivateKey},
        {"OpenSSH armour never closed", openSshKey("none").chopped(36), KeyFileState::NotAPrivateKey},
        {"PEM RSA", "-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA\n-----END RSA PRIVATE KEY-----\n",
         KeyFileState::Plain},
        {"PEM RSA with Proc-Type",
         "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00FF\n\nabcd\n"
         "-----END RSA PRIVATE KEY-----\n",
         KeyFileState::Encrypted},
        {"PKCS#8", "-----BEGIN PRIVATE KEY-----\nMC4CAQAw\n-----END PRIVATE KEY-----\n", KeyFileState::Plain},
        {"PKCS#8 encrypted",
         "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIFHDBO\n-----END ENCRYPTED PRIVATE KEY-----\n",
         KeyFileState::Encrypted},
        {"a public key", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAA me@here\n", KeyFileState::NotAPrivateKey},
        {"a certificate", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n",
         KeyFileState::NotAPrivateKey},
        {"empty", "", KeyFileState::NotAPrivateKey},
    };
    for (const Sample &sample : samples) {
        SCOPED_TRACE(sample.name);
        EXPECT_EQ(classifyPrivateKey(sample.text), sample.state);
    }

    // A file too large to be a key is not read as one.
    QTemporaryDir directory;
    QFile big(directory.filePath("big"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(openSshKey("none") + QByteArray(KeyFileReader::MAX_KEY_FILE_BYTES, '\n'));
    big.close();
    const KeyFile read = KeyFileReader().read(big.fileName());
    EXPECT_EQ(read.state, KeyFileState::NotAPrivateKey);
    EXPECT_TRUE(read.text.isEmpty());
}

TEST_F(RunnerTest, KeysKeptForThisRunOnlyOrReportedWhenTheKeychainRefusesThem)
{
    write(".ssh/config", "Host a\n  IdentityFile ~/.ssh/id_a\n");
    write(".ssh/id_a", kPlainKey);
    load({});
    const Result<SshConfigPreview> preview =
        previewSshConfigImport(FileSystemSshConfigSource(), importContext());
    ASSERT_TRUE(preview.ok());

    // Not remembered: the key serves this run from memory, the keychain does not get it.
    SshConfigImportRunner runner(*store, keys);
    runner.prepare(*preview, {"a"});
    SshImportReport report = QCoro::waitFor(runner.run(false));
    ASSERT_EQ(report.count(SshImportStatus::Created), 1);
    const QString id = *report.outcomes.first().connectionId;
    EXPECT_EQ(keychainCredential(id), std::nullopt);
    EXPECT_EQ((*vault.loadConnectionCredential(id))->privateKey, QString::fromLatin1(kPlainKey));

    // The keychain refuses: the connection exists on the service all the same, and the outcome says the key
    // was not kept.
    load({});
    keyring->failWrite.insert({QStringLiteral("org.brivane.vault"), QStringLiteral("ssh-credentials")});
    runner.prepare(*preview, {"a"});
    report = QCoro::waitFor(runner.run(true));
    ASSERT_EQ(report.outcomes.size(), 1);
    EXPECT_EQ(report.outcomes.first().status, SshImportStatus::Created) << describe(report);
    ASSERT_EQ(report.outcomes.first().notes.size(), 1);
    EXPECT_EQ(report.outcomes.first().notes.first().key, QStringLiteral("sshImportCredentialNotSaved"));
    EXPECT_TRUE(store->connection(*report.outcomes.first().connectionId));
    EXPECT_EQ(store->state().error, std::nullopt)
        << "the import reports it; the store's error is not left behind";
}
