// Telling a passphrase-protected private key from one without, for each format ssh-keygen writes; keys are
// made when the test runs.
#include "ssh/KeyProtection.h"

#include "sshd/ProcessTools.h"

#include <gtest/gtest.h>
#include <libssh/libssh.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using brivane::server::ssh::isPassphraseProtected;

namespace {

namespace fs = std::filesystem;

class KeyFolder
{
public:
    KeyFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "brivane-keys-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~KeyFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }

    // The private key text ssh-keygen writes for the arguments and passphrase ("" on failure).
    std::string newKey(const std::string &name, std::vector<std::string> arguments,
                       const std::string &passphrase) const
    {
        const std::string file = (m_path / name).string();
        std::vector<std::string> argv {
            "/usr/bin/ssh-keygen", "-q", "-N", passphrase, "-C", "test", "-f", file};
        argv.insert(argv.begin() + 1, arguments.begin(), arguments.end());
        if (brivane::test::runProgram(argv) != 0)
            return {};
        std::ifstream in(file);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    fs::path m_path;
};

// Refuses to supply a passphrase, as the service does, so that OpenSSL does not prompt on the terminal.
int noPassphrase(const char *, char *, std::size_t, int, int, void *)
{
    return -1;
}

bool opens(const std::string &keyText, const char *passphrase)
{
    ssh_key key = nullptr;
    const bool ok =
        ssh_pki_import_privkey_base64(keyText.c_str(), passphrase, noPassphrase, nullptr, &key) == SSH_OK;
    ssh_key_free(key);
    return ok;
}

TEST(KeyProtectionTest, eachKeyFormatIsToldProtectedOnlyWithAPassphrase)
{
    const KeyFolder folder;
    const std::string passphrase = "a-Pa55phrase-for-the-test";
    const struct
    {
        const char *name;
        std::vector<std::string> arguments;
    } formats[] = {
        {"ed25519_openssh", {"-t", "ed25519"}},
        {"rsa_openssh", {"-t", "rsa", "-b", "1024"}},
        {"rsa_pem", {"-t", "rsa", "-b", "1024", "-m", "PEM"}},
        {"rsa_pkcs8", {"-t", "rsa", "-b", "1024", "-m", "PKCS8"}},
        {"ecdsa_pem", {"-t", "ecdsa", "-m", "PEM"}},
    };
    for (const auto &format : formats) {
        SCOPED_TRACE(format.name);
        const std::string plain = folder.newKey(std::string(format.name) + "_plain", format.arguments, "");
        const std::string locked =
            folder.newKey(std::string(format.name) + "_locked", format.arguments, passphrase);
        ASSERT_FALSE(plain.empty());
        ASSERT_FALSE(locked.empty());
        EXPECT_FALSE(isPassphraseProtected(plain));
        EXPECT_TRUE(isPassphraseProtected(locked));
        EXPECT_FALSE(opens(locked, nullptr));
        EXPECT_TRUE(opens(locked, passphrase.c_str())) << "the service can open it with its passphrase";
    }
}

TEST(KeyProtectionTest, textThatIsNoKeyCountsAsUnprotected)
{
    for (const char *text :
         {"", "not a key at all", "-----BEGIN OPENSSH PRIVATE KEY-----\n",
          "-----BEGIN OPENSSH PRIVATE KEY-----\n!!!! not base64 !!!!\n-----END OPENSSH PRIVATE KEY-----\n",
          "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n"})
        EXPECT_FALSE(isPassphraseProtected(text)) << text;
}

} // namespace
