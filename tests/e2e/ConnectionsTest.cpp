// The connection store against the real brivane-server and a real sshd: credentials kept on this device,
// prompted when missing, jump hosts, and the heartbeat noticing a host that went away.
#include "ClientBuild.h"
#include "KeychainHost.h"
#include "ServiceSuite.h"
#include "i18n/LanguageStore.h"
#include "root/ClientServices.h"
#include "session/AccountStore.h"
#include "sshd/TestSshd.h"
#include "store/ConnectionStore.h"
#include "store/CredentialPrompt.h"
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"

#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;
using brivane::server::testing::Browser;
using brivane::server::testing::ServerProcess;
using brivane::server::testing::TempDir;
using brivane::test::TestSshd;

namespace {

using Host = test::KeychainHost;

// Answers the credential prompt from a script and counts how often it was asked.
struct ScriptedPrompt final : CredentialPrompt
{
    // Left empty, the prompt answers nothing, which the store treats as the user cancelling.
    std::optional<QString> answer;
    QStringList labels;
    // Records each label it is asked with, so a case can check whether the prompt was shown and
    // for which connection.
    QCoro::Task<std::optional<QString>> ask(QString label, AuthType, CredentialKeeping) override
    {
        labels << label;
        co_return answer;
    }
};

// The service, the sshd and the token are static and shared by the whole suite. Each case gets its
// own data folder and stores.
class ConnectionsEndToEnd : public test::ServiceSuite
{
protected:
    static void SetUpTestSuite() { startService("ops@example.com"); }
    void SetUp() override
    {
        // If the shared service failed to start, no stores are built for the case.
        if (!serviceReady())
            return;
        restart();
        // A static call, so it acts across every ConnectionStore instance, not only the one just
        // built.
        ConnectionStore::forgetLiveLinkResetForTesting();
    }

    // A new process: new host vault cache, new client stores, same keychain and data folder.
    void restart()
    {
        // The services are reset before the host is replaced, because ClientServices was given
        // &host->bridge.
        services.reset();
        host = std::make_unique<Host>();
        const BuildSettings build = test::clientBuildFor(*s_server);
        services = std::make_unique<ClientServices>(&host->bridge, QString::fromStdString(data.path().string()), build);
        services->account().applyServerToken(s_token, UserProfile{{{"email", "ops@example.com"}}});
        // Each run gets a new prompt, so its labels count only the questions asked since the
        // restart.
        prompt = std::make_shared<ScriptedPrompt>();
        services->connections().setCredentialPrompt(prompt);
    }

    // Leaving remember unset takes the store's default. The first case depends on that default
    // keeping the password. Host key checking is off so that a pinned key from another case cannot
    // get in the way.
    ConnectionForm form(const QString &name, std::optional<bool> remember = std::nullopt) const
    {
        ConnectionForm f;
        f.connectionName = name;
        f.host = QStringLiteral("127.0.0.1");
        f.port = s_sshd->port();
        f.username = QString::fromStdString(s_sshd->username());
        f.password = QString::fromStdString(s_sshd->password());
        f.strictHostKeyCheck = false;
        f.connectTimeout = 10;
        f.rememberCredential = remember;
        return f;
    }

    ConnectionStore &store() { return services->connections(); }
    std::optional<ConnectionRecord> named(const QString &name)
    {
        for (const auto &record : store().connections())
            if (record.name == name)
                return record;
        return std::nullopt;
    }
    // Returns an empty id when creation fails; the message shows the store's error.
    QString create(const ConnectionForm &f)
    {
        EXPECT_TRUE(QCoro::waitFor(store().createConnection(f))) << store().state().error.value_or(QString()).toStdString();
        const auto record = named(f.connectionName);
        return record ? record->id : QString();
    }

    TempDir data;
    std::unique_ptr<Host> host;
    std::unique_ptr<ClientServices> services;
    std::shared_ptr<ScriptedPrompt> prompt;
};

} // namespace

// Connecting without any prompt after a restart shows the password was read from the keychain, not
// from memory.
TEST_F(ConnectionsEndToEnd, RememberedPasswordConnectsAfterARestartWithoutAsking)
{
    const QString id = create(form(QStringLiteral("remembered")));
    restart();
    QCoro::waitFor(store().fetchConnections());
    EXPECT_TRUE(QCoro::waitFor(store().connect(id))) << store().state().error.value_or(QString()).toStdString();
    EXPECT_EQ(named(QStringLiteral("remembered"))->status, ConnectionStatus::CONNECTED);
    EXPECT_TRUE(prompt->labels.isEmpty());
    EXPECT_TRUE(QCoro::waitFor(store().disconnect(id)));
}

TEST_F(ConnectionsEndToEnd, ForgottenPasswordIsAskedForAndCancellingLeavesItDisconnected)
{
    // Not remembered, so after the restart the password is gone. The empty answer cancels the
    // prompt, which leaves the connection disconnected with an error.
    const QString id = create(form(QStringLiteral("session-only"), false));
    restart();
    QCoro::waitFor(store().fetchConnections());
    EXPECT_FALSE(QCoro::waitFor(store().connect(id)));
    EXPECT_EQ(prompt->labels, QStringList{QStringLiteral("session-only")});
    EXPECT_EQ(named(QStringLiteral("session-only"))->status, ConnectionStatus::DISCONNECTED);
    EXPECT_EQ(store().state().error, services->language().t(QStringLiteral("credentialMissingEditConnection")));

    // Answering the prompt supplies the password for this attempt.
    prompt->answer = QString::fromStdString(s_sshd->password());
    EXPECT_TRUE(QCoro::waitFor(store().connect(id)));
    EXPECT_TRUE(QCoro::waitFor(store().disconnect(id)));
}

// The target uses the bastion record's own credentials for the hop. Once that record is removed,
// the target cannot connect and the error names the missing jump credential.
TEST_F(ConnectionsEndToEnd, JumpHostConnectsThroughItsOwnRecordAndAMissingOneFails)
{
    const QString jump = create(form(QStringLiteral("bastion")));
    ConnectionForm target = form(QStringLiteral("behind-bastion"));
    target.jumpEnabled = true;
    target.jumpConnectionId = jump;
    const QString id = create(target);
    EXPECT_TRUE(QCoro::waitFor(store().connect(id))) << store().state().error.value_or(QString()).toStdString();
    EXPECT_TRUE(QCoro::waitFor(store().disconnect(id)));

    QCoro::waitFor(store().removeConnection(jump));
    EXPECT_FALSE(QCoro::waitFor(store().connect(id)));
    EXPECT_EQ(store().state().error, services->language().t(QStringLiteral("jumpCredentialMissingEditConnection")));
}

// Both calls start before either is awaited. The sshd seeing a single session shows they shared
// one attempt.
TEST_F(ConnectionsEndToEnd, TwoQuickConnectsShareOneAttempt)
{
    const QString id = create(form(QStringLiteral("twice")));
    auto first = store().connect(id);
    auto second = store().connect(id);
    EXPECT_TRUE(QCoro::waitFor(std::move(first)));
    EXPECT_TRUE(QCoro::waitFor(std::move(second)));
    EXPECT_EQ(s_sshd->liveSessionCount(), 1);
    EXPECT_TRUE(QCoro::waitFor(store().disconnect(id)));
}

TEST_F(ConnectionsEndToEnd, HeartbeatNoticesAHostThatWentAway)
{
    const QString id = create(form(QStringLiteral("watched")));
    ASSERT_TRUE(QCoro::waitFor(store().connect(id)));
    // A 200 ms heartbeat; after the sshd drops every session, the test waits up to 15 seconds for
    // the status to leave CONNECTED.
    store().setHeartbeatInterval(200);
    store().startHeartbeat();
    s_sshd->kickAllSessions();
    EXPECT_TRUE(QTest::qWaitFor([&] { return named(QStringLiteral("watched"))->status != ConnectionStatus::CONNECTED; }, 15000));
    store().stopHeartbeat();
}

TEST_F(ConnectionsEndToEnd, AKeyWithAPassphraseConnectsWithTheOneKeptBesideIt)
{
    const std::string passphrase = "correct horse battery";
    const QString key = QString::fromStdString(s_sshd->addProtectedKey(passphrase));
    ASSERT_FALSE(key.isEmpty());
    ConnectionForm f = form(QStringLiteral("protected key"));
    f.authType = AuthType::PRIVATE_KEY;
    f.password.reset();
    f.privateKey = key;
    // The wrong passphrase must fail the test connection. The right one passes, is saved with the
    // key, and is still found after the restart.
    f.passphrase = QStringLiteral("wrong passphrase");
    EXPECT_FALSE(QCoro::waitFor(store().testConnection(f)).ok());

    f.passphrase = QString::fromStdString(passphrase);
    EXPECT_TRUE(QCoro::waitFor(store().testConnection(f)).ok());
    const QString id = create(f);
    restart();
    QCoro::waitFor(store().fetchConnections());
    EXPECT_TRUE(QCoro::waitFor(store().connect(id))) << store().state().error.value_or(QString()).toStdString();
    EXPECT_TRUE(QCoro::waitFor(store().disconnect(id)));
}

// Last: it gives the test host a new host key.
TEST_F(ConnectionsEndToEnd, HostKeyTrustIsShownAChangedKeyIsNamedAndForgettingTrustsAgain)
{
    // Strict checking is on here, so this case exercises pinning: the first connect pins the
    // fingerprint and names it in a notice.
    ConnectionForm f = form(QStringLiteral("strict"));
    f.strictHostKeyCheck = true;
    const QString id = create(f);
    // Other cases may already have met this host; start from nothing pinned.
    ASSERT_TRUE(QCoro::waitFor(store().forgetHostKey(id)));

    const QString first = QString::fromStdString(s_sshd->hostKeyFingerprint());
    ASSERT_TRUE(QCoro::waitFor(store().connect(id))) << store().state().error.value_or(QString()).toStdString();
    ASSERT_TRUE(store().state().notice);
    EXPECT_TRUE(store().state().notice->contains(first)) << store().state().notice->toStdString();
    EXPECT_EQ(named(QStringLiteral("strict"))->hostKeyFingerprint, first);
    ASSERT_TRUE(QCoro::waitFor(store().disconnect(id)));

    // With a new host key the pinned fingerprint no longer matches. The connect fails, and the
    // error names the new fingerprint.
    ASSERT_TRUE(s_sshd->regenerateHostKey());
    const QString second = QString::fromStdString(s_sshd->hostKeyFingerprint());
    EXPECT_FALSE(QCoro::waitFor(store().connect(id)));
    EXPECT_TRUE(store().state().error.value_or(QString()).contains(second))
        << store().state().error.value_or(QString()).toStdString();

    // Forgetting clears the pin, so the next connect trusts the new key and pins it.
    ASSERT_TRUE(QCoro::waitFor(store().forgetHostKey(id)));
    EXPECT_EQ(named(QStringLiteral("strict"))->hostKeyFingerprint, std::nullopt);
    EXPECT_TRUE(QCoro::waitFor(store().connect(id))) << store().state().error.value_or(QString()).toStdString();
    EXPECT_EQ(named(QStringLiteral("strict"))->hostKeyFingerprint, second);
    EXPECT_TRUE(QCoro::waitFor(store().disconnect(id)));
}
