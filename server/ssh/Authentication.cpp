#include "ssh/Authentication.h"

#include "ssh/KeyProtection.h"

namespace brivane::server::ssh {

namespace {

constexpr int maxKeyboardInteractiveRounds = 8;

std::string accountLabel(const SshTarget &target)
{
    return target.credentials.username + "@" + endpointLabel(target.host, target.port);
}

SshError refused(const SshTarget &target, const std::string &reason)
{
    return sshError(SshErrc::AuthenticationFailed,
                    "Authentication failed for " + accountLabel(target) + ": " + reason);
}

SshError transportLost(ssh_session session, const SshTarget &target)
{
    return sshError(SshErrc::ConnectionFailed,
                    "The connection to " + endpointLabel(target.host, target.port) +
                        " failed during login: " + ssh_get_error(session));
}

// Pasted keys often carry Windows line ends or stray blanks around them; libssh wants neither.
SecretString normalisedKeyText(const SecretString &pasted)
{
    std::string text;
    text.reserve(pasted.size() + 1);
    for (char c : pasted.reveal()) {
        if (c != '\r')
            text.push_back(c);
    }
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) {
        wipeString(text);
        return {};
    }
    text.erase(text.find_last_not_of(" \t\n") + 1);
    text.erase(0, first);
    text.push_back('\n');
    SecretString result(text);
    wipeString(text);
    return result;
}

// Asked for a passphrase that was not given. Without it libssh leaves an encrypted PEM key to OpenSSL, whose
// default is to prompt on the service's terminal.
int noPassphrase(const char *, char *, std::size_t, int, int, void *)
{
    return -1;
}

int loginWithKeyboardInteractive(ssh_session session, const SecretString &password)
{
    int rc = ssh_userauth_kbdint(session, nullptr, nullptr);
    for (int round = 0; rc == SSH_AUTH_INFO && round < maxKeyboardInteractiveRounds; ++round) {
        const int prompts = ssh_userauth_kbdint_getnprompts(session);
        for (int i = 0; i < prompts; ++i) {
            char echo = 0;
            ssh_userauth_kbdint_getprompt(session, static_cast<unsigned>(i), &echo);
            // Only hidden prompts ask for the password; a visible one gets an empty answer.
            ssh_userauth_kbdint_setanswer(session, static_cast<unsigned>(i),
                                          echo ? "" : password.reveal().c_str());
        }
        rc = ssh_userauth_kbdint(session, nullptr, nullptr);
    }
    return rc == SSH_AUTH_INFO ? SSH_AUTH_DENIED : rc;
}

SshStatus loginWithPassword(ssh_session session, const SshTarget &target, int methods)
{
    int rc = SSH_AUTH_DENIED;
    if (methods & SSH_AUTH_METHOD_PASSWORD)
        rc = ssh_userauth_password(session, nullptr, target.credentials.password.reveal().c_str());
    else if (methods & SSH_AUTH_METHOD_INTERACTIVE)
        rc = loginWithKeyboardInteractive(session, target.credentials.password);
    else
        return refused(target, "the server does not accept password authentication");

    if (rc == SSH_AUTH_SUCCESS)
        return {};
    if (rc == SSH_AUTH_ERROR)
        return transportLost(session, target);
    return refused(target, "the password was rejected");
}

SshStatus loginWithKey(ssh_session session, const SshTarget &target, int methods)
{
    const SecretString keyText = normalisedKeyText(target.credentials.privateKey);
    if (keyText.empty())
        return sshError(SshErrc::BadPrivateKey, "No private key was given");

    const SecretString &passphrase = target.credentials.passphrase;
    ssh_key key = nullptr;
    if (ssh_pki_import_privkey_base64(keyText.reveal().c_str(),
                                      passphrase.empty() ? nullptr : passphrase.reveal().c_str(),
                                      noPassphrase, nullptr, &key) != SSH_OK) {
        // A key that cannot be opened for want of the right passphrase is the user's login failing, not a
        // malformed key.
        if (isPassphraseProtected(keyText.reveal()))
            return refused(target,
                           passphrase.empty()
                               ? "the private key is protected by a passphrase and none was given"
                               : "the passphrase of the private key is wrong");
        return sshError(SshErrc::BadPrivateKey,
                        "The private key could not be read; it must be an OpenSSH or PEM private key");
    }
    if (!(methods & SSH_AUTH_METHOD_PUBLICKEY)) {
        ssh_key_free(key);
        return refused(target, "the server does not accept key authentication");
    }
    const int rc = ssh_userauth_publickey(session, nullptr, key);
    ssh_key_free(key);

    if (rc == SSH_AUTH_SUCCESS)
        return {};
    if (rc == SSH_AUTH_ERROR)
        return transportLost(session, target);
    return refused(target, "the private key was rejected");
}

} // namespace

SshStatus authenticate(ssh_session session, const SshTarget &target)
{
    // "none" first: it is what makes the server list the methods it accepts. A server that lets anyone in
    // without a credential is not the server the user meant to reach, or not one to trust with commands.
    const int none = ssh_userauth_none(session, nullptr);
    if (none == SSH_AUTH_SUCCESS)
        return refused(target, "the server let the user in without any authentication; refusing to use it");
    if (none == SSH_AUTH_ERROR)
        return transportLost(session, target);

    const int methods = ssh_userauth_list(session, nullptr);
    if (target.credentials.authKind == AuthKind::PrivateKey)
        return loginWithKey(session, target, methods);
    return loginWithPassword(session, target, methods);
}

} // namespace brivane::server::ssh
