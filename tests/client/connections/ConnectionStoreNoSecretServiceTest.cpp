// A desktop without a Secret Service: the host says the keychain is unusable and why, connecting asks
// for the credential and keeps it for the run, and the sign-in lasts for the run.
#include "api/ServiceSession.h"
#include "bridge/HostBridge.h"
#include "keychain/KeychainStatus.h"
#include "store/ConnectionStore.h"
#include "store/CredentialPrompt.h"
#include "support/FakeService.h"
#include "support/client/ClientHarness.h"
#include "vault/ClientCredentialVault.h"
#include "vault/KeychainVault.h"
#include "vault/SecretServiceStore.h"
#include "vault/SessionTokenStore.h"
#include "vault/VaultCommands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::client;
using test::FakeService;

namespace {

// Answers every question with "pw", whatever the label or auth type, and records the keeping mode
// it was asked with so the test can check that the store offered only this-run keeping.
struct ScriptedPrompt final : CredentialPrompt
{
    QList<CredentialKeeping> asked;
    QCoro::Task<std::optional<QString>> ask(QString, AuthType, CredentialKeeping keeping) override
    {
        asked.append(keeping);
        co_return QStringLiteral("pw");
    }
};

// The desktop host as it starts on such a desktop: the Secret Service is its only store.
struct HostWithoutSecretService
{
    // One store shared by the vault and the session token store, so both see the same unreachable
    // service.
    std::shared_ptr<host::SecretServiceStore> store = std::make_shared<host::SecretServiceStore>();
    host::KeychainVault vault {{store}};
    host::SessionTokenStore tokens {{store}};
    // The only channel the client side uses: the vault and session-token commands are registered
    // on it in the constructor, and KeychainStatus, the client vault and the harness all talk
    // through it.
    host::HostBridge bridge;

    HostWithoutSecretService()
    {
        host::registerVaultCommands(bridge, vault);
        host::registerSessionTokenCommands(bridge, tokens);
    }
};

} // namespace

TEST(NoSecretService, ConnectingAsksAndKeepsTheCredentialForTheRun)
{
    HostWithoutSecretService host;
    // The status is read through the bridge, so it reflects the host-side store's failure rather
    // than a client-side guess.
    const KeychainStatus status = KeychainStatus::query(&host.bridge);
    EXPECT_FALSE(status.available);
    EXPECT_FALSE(status.reason.isEmpty()) << "the store says why";

    FakeService service;
    const QByteArray list = R"({"code":"0000","data":[{"connectionId":"1","connectionName":"web","host":"h",
        "port":22,"username":"root","authType":1,"status":0}]})";
    service.on("GET", "/api/v1/ssh/connection_list", {200, list});
    service.on("POST", "/api/v1/ssh/connect", {200, R"({"code":"0000"})"});
    service.on("POST", "/api/v1/ssh/disconnect", {200, R"({"code":"0000"})"});
    // The harness gets the host bridge so that the session token also goes through the same
    // keychain-less host.
    test::ClientHarness client {service.baseUrl(), service.baseUrl(), &host.bridge};
    ClientCredentialVault vault {&host.bridge};
    ConnectionStore store {*client.api, *client.profile, client.storage, vault, *client.language};
    auto prompt = std::make_shared<ScriptedPrompt>();
    store.setCredentialPrompt(prompt);

    // Fetching first puts record "1" in the store; without it connect would find no such
    // connection.
    QCoro::waitFor(store.fetchConnections());
    ASSERT_TRUE(QCoro::waitFor(store.connect(QStringLiteral("1"))))
        << store.state().error.value_or("").toStdString();
    // The keychain is unavailable, so the prompt is offered only THIS_RUN_ONLY keeping.
    EXPECT_EQ(prompt->asked, QList<CredentialKeeping> {CredentialKeeping::THIS_RUN_ONLY});
    // The connect request is the last one sent and carries the prompted password in its body.
    EXPECT_EQ(QJsonDocument::fromJson(service.requests.last().body).object().value("password").toString(),
              QStringLiteral("pw"));

    ASSERT_TRUE(QCoro::waitFor(store.disconnect(QStringLiteral("1"))));
    // The reconnect after a disconnect uses the credential held in memory, so the prompt is not
    // called again.
    ASSERT_TRUE(QCoro::waitFor(store.connect(QStringLiteral("1"))));
    EXPECT_EQ(prompt->asked.size(), 1) << "asked once per run";

    // The access token goes through the same host without a working store, yet reading it back in
    // the same run must still return it.
    client.session->setAccessToken(QStringLiteral("tok"));
    EXPECT_EQ(client.session->getAccessToken(), QStringLiteral("tok")) << "the sign-in lasts for the run";
}
