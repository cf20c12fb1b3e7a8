// The connection store against a scriptable fake service, with the real client vault over the host's
// vault commands on an in-memory keyring.
#include "bridge/HostBridge.h"
#include "model/ConnectionGroups.h"
#include "store/ConnectionStore.h"
#include "store/CredentialPrompt.h"
#include "support/FakeService.h"
#include "support/MemoryKeyringStore.h"
#include "support/client/ClientHarness.h"
#include "vault/ClientCredentialVault.h"
#include "vault/KeychainVault.h"
#include "vault/VaultCommands.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

// Declared at global scope beside QString so GoogleTest's printer picks it up and failed QString
// comparisons show the text.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace brivane;
using namespace brivane::client;
using test::FakeService;
using test::RecordedRequest;

namespace {

// The single keyring item that holds every connection credential together; tests mark it
// unreadable or write-failing to break all credential access at once.
const test::ItemKey kAggregateItem{QStringLiteral("org.brivane.vault"), QStringLiteral("ssh-credentials")};

// Pumps the Qt event loop in slices of up to 20 ms until the predicate holds or the timeout
// passes, then checks once more so a success on the last slice still counts.
template<typename Predicate>
bool waitUntil(Predicate done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A success envelope: code "0000" and info "ok". The info text surfaces as the store's error when
// data is not a list, as the failure table shows.
FakeService::Reply answer(const QJsonValue &data)
{
    QJsonObject body;
    body.insert(QStringLiteral("code"), QStringLiteral("0000"));
    body.insert(QStringLiteral("info"), QStringLiteral("ok"));
    body.insert(QStringLiteral("data"), data);
    return {200, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

// A refusal still comes back as HTTP 200; the store sees the failure from the non-"0000" code. A
// non-empty info becomes the error text, and an empty one makes the store use its own localized
// message.
FakeService::Reply refusal(const QString &info)
{
    QJsonObject body;
    body.insert(QStringLiteral("code"), QStringLiteral("E500"));
    body.insert(QStringLiteral("info"), info);
    return {200, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

QJsonObject serviceRecord(const QString &id, const QString &name, ConnectionStatus status = ConnectionStatus::DISCONNECTED,
                          AuthType authType = AuthType::PASSWORD, const QString &jumpId = {})
{
    QJsonObject record;
    record.insert(QStringLiteral("connectionId"), id);
    record.insert(QStringLiteral("connectionName"), name);
    record.insert(QStringLiteral("host"), QStringLiteral("10.0.0.") + id);
    record.insert(QStringLiteral("port"), 22);
    record.insert(QStringLiteral("username"), QStringLiteral("root"));
    record.insert(QStringLiteral("authType"), int(authType));
    record.insert(QStringLiteral("status"), int(status));
    record.insert(QStringLiteral("jumpEnabled"), !jumpId.isEmpty());
    if (!jumpId.isEmpty())
        record.insert(QStringLiteral("jumpConnectionId"), jumpId);
    return record;
}

// Connect, disconnect, delete and get requests carry the connection id in the query string, not in
// the body.
QString queryId(const RecordedRequest &request)
{
    return QUrlQuery(request.query).queryItemValue(QStringLiteral("connectionId"));
}

QJsonObject bodyOf(const RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Answers from a script; records every question.
struct ScriptedPrompt final : CredentialPrompt
{
    // An empty reply stands for a prompt the user dismissed.
    std::optional<QString> reply;
    QList<std::pair<QString, AuthType>> asked;
    QList<CredentialKeeping> keeping;

    QCoro::Task<std::optional<QString>> ask(QString label, AuthType authType, CredentialKeeping kept) override
    {
        asked.append({label, authType});
        keeping.append(kept);
        co_return reply;
    }
};

// The desktop host's vault commands, counted on their way through.
struct VaultHost
{
    // Held by shared pointer so keychainCredential can open a second vault over the same keyring.
    std::shared_ptr<test::MemoryKeyringStore> keyring = std::make_shared<test::MemoryKeyringStore>();
    host::KeychainVault keychain{{keyring}};
    host::HostBridge inner;
    // inner holds the real vault commands; bridge forwards only these five names to it and counts
    // each call, so any other command is not reachable through bridge.
    host::HostBridge bridge;
    QHash<QString, int> calls;

    VaultHost()
    {
        host::registerVaultCommands(inner, keychain);
        for (const char *name : {"vault_save_credential", "vault_load_credential", "vault_remove_credential",
                                 "vault_migrate_legacy_credentials", "keychain_status"})
            bridge.registerCommand({QLatin1String(name), {}, [this, name = QString::fromLatin1(name)](const QJsonObject &args) {
                                        // The name is captured as a QString copy so each
                                        // forwarding lambda keeps its own command name after the
                                        // loop variable moves on.
                                        ++calls[name];
                                        return inner.invoke(name, args);
                                    }});
    }
};

struct StoreFixture : ::testing::Test
{
    FakeService service;
    QJsonArray listed;
    VaultHost host;
    ClientCredentialVault vault{&host.bridge};
    // Unlike the keychain-less test, this harness is built without the host bridge.
    test::ClientHarness client{service.baseUrl(), service.baseUrl()};
    std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
    std::unique_ptr<ConnectionStore> store;
    QList<QStringList> synced;

    StoreFixture()
    {
        // Clears the process-wide record that live links were already reset, so every test starts
        // as a fresh run for the once-per-process reset.
        ConnectionStore::forgetLiveLinkResetForTesting();
        // The handler reads listed at request time, so tests can change what the next fetch
        // returns without re-registering the route.
        service.on("GET", "/api/v1/ssh/connection_list", [this](const RecordedRequest &) { return answer(listed); });
        service.on("POST", "/api/v1/ssh/connect", answer(QJsonValue()));
        service.on("POST", "/api/v1/ssh/disconnect", answer(QJsonValue()));
        store = makeStore();
    }

    // Each store shares the fixture's prompt and vault, and its cloud-sync hook records the id
    // list it is given, so tests can check when and with what a sync happened.
    std::unique_ptr<ConnectionStore> makeStore()
    {
        auto made = std::make_unique<ConnectionStore>(*client.api, *client.profile, client.storage, vault,
                                                      *client.language);
        made->setCredentialPrompt(prompt);
        made->setCloudVaultSync([this](const QList<ConnectionRecord> &connections) {
            QStringList ids;
            for (const ConnectionRecord &connection : connections)
                ids.append(connection.id);
            synced.append(ids);
        });
        return made;
    }

    // Sets what the service lists, fetches, and asserts that every record arrived, printing the
    // store's error if not.
    void load(const QJsonArray &records)
    {
        listed = records;
        QCoro::waitFor(store->fetchConnections());
        ASSERT_EQ(store->connections().size(), records.size()) << store->state().error.value_or("").toStdString();
    }

    // Dereferences without a check, so the id must be one that was loaded.
    ConnectionStatus statusOf(const QString &id) const { return store->connection(id)->status; }
    QString error() const { return store->state().error.value_or(QStringLiteral("<none>")); }
    QString text(const char *key) const { return client.language->t(QLatin1String(key)); }

    // Saves a password credential through the client vault, which goes over the counted bridge
    // into the keyring.
    void remember(const QString &id, const QString &password)
    {
        CredentialForm form;
        form.password = password;
        ASSERT_TRUE(vault.saveConnectionCredential(id, form).ok());
    }

    // What a fresh run of the app would find in the keychain.
    std::optional<Credential> keychainCredential(const QString &id)
    {
        // A new vault over the same keyring skips whatever the client vault keeps in memory, so
        // only persisted credentials are seen; no stored item, or a failed load, gives nullopt.
        host::KeychainVault fresh{{host.keyring}};
        auto text = fresh.loadCredential(id);
        if (!text || !*text)
            return std::nullopt;
        return *Credential::fromText(**text);
    }
};

// remember defaults to unset; the create test shows that unset means remember.
ConnectionForm passwordForm(const QString &name, const QString &password, std::optional<bool> remember = {})
{
    ConnectionForm form;
    form.connectionName = name;
    form.host = QStringLiteral("10.0.0.9");
    form.username = QStringLiteral("root");
    form.password = password;
    form.rememberCredential = remember;
    return form;
}

} // namespace

TEST_F(StoreFixture, FetchMapsTheListWithGroupsAndReportsFailures)
{
    ConnectionGroups groups;
    // The group is stored before the fetch, so fetching must merge saved groups into records by
    // id, trimming " prod " on the way.
    groups.assign(QStringLiteral("1"), QStringLiteral(" prod "));
    ASSERT_TRUE(groups.save(client.storage).ok());
    QList<bool> loadingSeen;
    // Each change signal records the loading flag; the first one must come with loading still
    // true.
    QObject::connect(store.get(), &ConnectionStore::changed, [&] { loadingSeen.append(store->state().loading); });

    load({serviceRecord("1", "web", ConnectionStatus::CONNECTED), serviceRecord("2", "db")});
    EXPECT_EQ(store->connections()[0].group, QStringLiteral("prod"));
    EXPECT_EQ(store->connections()[1].group, QStringLiteral("default"));
    EXPECT_EQ(statusOf("1"), ConnectionStatus::CONNECTED) << "no reset unless asked for";
    EXPECT_TRUE(store->state().serverStatus.connected);
    EXPECT_TRUE(loadingSeen.first());
    EXPECT_FALSE(store->state().loading);
    // The first fetch asks the host to migrate legacy credentials, and the second fetch must not
    // ask again.
    EXPECT_EQ(host.calls.value("vault_migrate_legacy_credentials"), 1);
    QCoro::waitFor(store->fetchConnections());
    EXPECT_EQ(host.calls.value("vault_migrate_legacy_credentials"), 1) << "once per run";

    struct Failure
    {
        FakeService::Reply reply;
        QString error;
    };
    // The refusal's info becomes the error; an empty info falls back to fetchConnectionsFailed; a
    // success with null data shows the envelope's "ok" info; a non-list object gives
    // serverNetworkError. Each case leaves the two loaded records in place.
    const QList<Failure> failures{
        {refusal("list refused"), "list refused"},
        {refusal(""), text("fetchConnectionsFailed")},
        {answer(QJsonValue()), "ok"},
        {answer(QJsonObject{{"not", "a list"}}), text("serverNetworkError")},
    };
    for (const Failure &failure : failures) {
        service.on("GET", "/api/v1/ssh/connection_list", failure.reply);
        QCoro::waitFor(store->fetchConnections());
        EXPECT_EQ(error(), failure.error);
        EXPECT_FALSE(store->state().loading);
        EXPECT_EQ(store->connections().size(), 2) << "a failed load keeps the list";
    }
}

TEST_F(StoreFixture, ALateListIsDroppedAfterAResetOrANewToken)
{
    listed = {serviceRecord("1", "old user's")};
    // The fetch is started but not awaited, so reset runs while the request is in flight and the
    // late answer must be thrown away.
    QCoro::Task<> afterReset = store->fetchConnections();
    store->reset();
    QCoro::waitFor(afterReset);
    EXPECT_TRUE(store->connections().isEmpty());

    QCoro::Task<> afterNewToken = store->fetchConnections();
    // Changing the access token mid-fetch also makes the answer stale for the new sign-in.
    client.session->setAccessToken(QStringLiteral("next user"));
    QCoro::waitFor(afterNewToken);
    EXPECT_TRUE(store->connections().isEmpty());

    QCoro::waitFor(store->fetchConnections());
    EXPECT_EQ(store->connections().size(), 1) << "a current answer is taken";
}

TEST_F(StoreFixture, LiveLinksAreResetOncePerProcess)
{
    // Only CONNECTED records get a disconnect request; the FAILED one is left alone and keeps its
    // status.
    listed = {serviceRecord("1", "a", ConnectionStatus::CONNECTED), serviceRecord("2", "b", ConnectionStatus::FAILED),
              serviceRecord("3", "c", ConnectionStatus::CONNECTED)};
    QCoro::waitFor(store->fetchConnections({.resetActiveSessions = true}));
    QStringList disconnected;
    for (const RecordedRequest &request : service.requests) {
        if (request.path == QLatin1String("/api/v1/ssh/disconnect"))
            disconnected.append(queryId(request));
    }
    EXPECT_EQ(disconnected, (QStringList{"1", "3"}));
    EXPECT_EQ(statusOf("1"), ConnectionStatus::DISCONNECTED);
    EXPECT_EQ(statusOf("2"), ConnectionStatus::FAILED);
    EXPECT_EQ(statusOf("3"), ConnectionStatus::DISCONNECTED);

    // The panel shown again, even by a new store in the same process: no second reset.
    store = makeStore();
    QCoro::waitFor(store->fetchConnections({.resetActiveSessions = true}));
    // Still the two requests from the first reset.
    EXPECT_EQ(service.hits("POST", "/api/v1/ssh/disconnect"), 2);
    EXPECT_EQ(statusOf("1"), ConnectionStatus::CONNECTED);
}

TEST_F(StoreFixture, CreateSendsNoSecretsAndFilesTheCredential)
{
    // Appending to listed makes the reload after creation include the new record.
    service.on("POST", "/api/v1/ssh/create_connection", [this](const RecordedRequest &) {
        listed.append(serviceRecord("7", "web"));
        return answer(serviceRecord("7", "web"));
    });
    ConnectionForm form = passwordForm("web", "s3cret");
    form.jumpPassword = QStringLiteral("jump-secret");
    EXPECT_TRUE(QCoro::waitFor(store->createConnection(form)));

    const QByteArray sent = service.requests.first().body;
    EXPECT_FALSE(sent.contains("s3cret"));
    EXPECT_FALSE(sent.contains("jump-secret"));
    // The remember flag is kept locally and never sent with the create request.
    EXPECT_FALSE(bodyOf(service.requests.first()).contains(QStringLiteral("rememberCredential")));
    // The new record's id from the answer becomes the current selection.
    EXPECT_EQ(store->state().currentConnectionId, QStringLiteral("7"));
    EXPECT_EQ(store->connections().size(), 1) << "the list is loaded again";
    EXPECT_EQ(keychainCredential("7")->password, QStringLiteral("s3cret")) << "remembered by default";
    // The cloud sync runs once, with the ids of the reloaded list.
    EXPECT_EQ(synced, (QList<QStringList>{{"7"}}));

    // Remember off: usable in this run, gone from the keychain.
    service.on("POST", "/api/v1/ssh/create_connection", [this](const RecordedRequest &) {
        listed.append(serviceRecord("8", "tmp"));
        return answer(serviceRecord("8", "tmp"));
    });
    // With remember set to false, the credential goes to the client vault's memory only.
    EXPECT_TRUE(QCoro::waitFor(store->createConnection(passwordForm("tmp", "once", false))));
    EXPECT_EQ(keychainCredential("8"), std::nullopt);
    EXPECT_EQ((*vault.loadConnectionCredential("8"))->password, QStringLiteral("once"));
}

TEST_F(StoreFixture, CreateFailures)
{
    service.on("POST", "/api/v1/ssh/create_connection", refusal("name taken"));
    EXPECT_FALSE(QCoro::waitFor(store->createConnection(passwordForm("web", "pw"))));
    EXPECT_EQ(error(), QStringLiteral("name taken"));

    service.on("POST", "/api/v1/ssh/create_connection", refusal(""));
    EXPECT_FALSE(QCoro::waitFor(store->createConnection(passwordForm("web", "pw"))));
    EXPECT_EQ(error(), text("createConnectionFailed"));
    // Neither refused create triggers a cloud sync.
    EXPECT_TRUE(synced.isEmpty());

    // The service stored it, the keychain refused the credential: reported, and false.
    host.keyring->failWrite.insert(kAggregateItem);
    service.on("POST", "/api/v1/ssh/create_connection", [this](const RecordedRequest &) {
        listed.append(serviceRecord("7", "web"));
        return answer(serviceRecord("7", "web"));
    });
    EXPECT_FALSE(QCoro::waitFor(store->createConnection(passwordForm("web", "pw"))));
    EXPECT_EQ(error(), text("serverNetworkError"));
    // The record exists on the service and is listed after the reload, even though the call
    // returns false.
    EXPECT_EQ(store->connections().size(), 1);
}

TEST_F(StoreFixture, UpdateTouchesTheCredentialOnlyWhenOneIsTyped)
{
    load({serviceRecord("1", "web")});
    remember("1", "old");
    // Cleared so the save made by remember above is not counted.
    host.calls.clear();
    service.on("POST", "/api/v1/ssh/update_connection", [](const RecordedRequest &request) {
        return answer(serviceRecord(bodyOf(request).value("connectionId").toString(), "renamed"));
    });
    listed = {serviceRecord("1", "renamed")};

    ConnectionForm form = passwordForm("renamed", QString(), false);
    // Reset to nullopt rather than empty text: no credential typed, so no vault command runs even
    // though remember is false.
    form.password.reset();
    form.connectionId = QStringLiteral("1");
    EXPECT_TRUE(QCoro::waitFor(store->updateConnection(form)));
    EXPECT_EQ(host.calls.value("vault_save_credential") + host.calls.value("vault_remove_credential"), 0)
        << "no typed credential, whatever the remember flag";
    EXPECT_EQ(keychainCredential("1")->password, QStringLiteral("old"));
    EXPECT_EQ(store->connections()[0].name, QStringLiteral("renamed"));
    // A successful update reloads the list and triggers one cloud sync.
    EXPECT_EQ(synced.size(), 1);

    form.password = QStringLiteral("new");
    form.rememberCredential = true;
    EXPECT_TRUE(QCoro::waitFor(store->updateConnection(form)));
    EXPECT_EQ(keychainCredential("1")->password, QStringLiteral("new"));
    // The new password goes to the keychain, not into the update body.
    EXPECT_FALSE(service.requests.last().body.contains("new"));

    service.on("POST", "/api/v1/ssh/update_connection", refusal(""));
    EXPECT_FALSE(QCoro::waitFor(store->updateConnection(form)));
    EXPECT_EQ(error(), text("updateConnectionFailed"));
}

TEST_F(StoreFixture, RemoveDropsRecordCurrentAndCredential)
{
    load({serviceRecord("1", "web"), serviceRecord("2", "db")});
    remember("1", "pw");
    // Selected first so removal can be checked to clear the current connection.
    store->selectConnection(QStringLiteral("1"));

    service.on("POST", "/api/v1/ssh/delete_connection", refusal(""));
    // A refused delete keeps both records and sets the localized error.
    QCoro::waitFor(store->removeConnection(QStringLiteral("1")));
    EXPECT_EQ(error(), text("deleteConnectionFailed"));
    EXPECT_EQ(store->connections().size(), 2);

    service.on("POST", "/api/v1/ssh/delete_connection", answer(QJsonValue()));
    QCoro::waitFor(store->removeConnection(QStringLiteral("1")));
    // The delete request carries its id in the query string.
    EXPECT_EQ(queryId(service.requests.last()), QStringLiteral("1"));
    EXPECT_EQ(store->state().error, std::nullopt);
    EXPECT_EQ(store->connections().size(), 1);
    EXPECT_EQ(store->state().currentConnectionId, std::nullopt);
    EXPECT_EQ(keychainCredential("1"), std::nullopt);
    // The sync after deletion sees only the remaining record.
    EXPECT_EQ(synced, (QList<QStringList>{{"2"}}));
}

TEST_F(StoreFixture, TwoConnectsShareOneAttempt)
{
    load({serviceRecord("1", "web")});
    remember("1", "pw");
    QCoro::Task<bool> first = store->connect(QStringLiteral("1"));
    QCoro::Task<bool> second = store->connect(QStringLiteral("1"));
    // CONNECTING is set before either task is awaited, and the second call joins the first attempt
    // instead of sending its own request.
    EXPECT_EQ(statusOf("1"), ConnectionStatus::CONNECTING);
    EXPECT_TRUE(QCoro::waitFor(first));
    EXPECT_TRUE(QCoro::waitFor(second));
    EXPECT_EQ(service.hits("POST", "/api/v1/ssh/connect"), 1);
    EXPECT_EQ(statusOf("1"), ConnectionStatus::CONNECTED);

    const RecordedRequest request = service.requests.last();
    EXPECT_EQ(queryId(request), QStringLiteral("1"));
    // The body holds only the auth type and the remembered password; the id travels in the query.
    EXPECT_EQ(request.body, QByteArray(R"({"authType":1,"password":"pw"})"));

    // Already connected: true without asking the service.
    EXPECT_TRUE(QCoro::waitFor(store->connect(QStringLiteral("1"))));
    EXPECT_EQ(service.hits("POST", "/api/v1/ssh/connect"), 1);

    // The attempt left the table: a refused connect afterwards is a new attempt, shared again.
    store->markAllDisconnected();
    service.on("POST", "/api/v1/ssh/connect", refusal("auth failed"));
    QCoro::Task<bool> third = store->connect(QStringLiteral("1"));
    QCoro::Task<bool> fourth = store->connect(QStringLiteral("1"));
    EXPECT_FALSE(QCoro::waitFor(third));
    EXPECT_FALSE(QCoro::waitFor(fourth));
    // Two hits in all: the first shared attempt and this second one.
    EXPECT_EQ(service.hits("POST", "/api/v1/ssh/connect"), 2);
    EXPECT_EQ(statusOf("1"), ConnectionStatus::FAILED);
    EXPECT_EQ(error(), QStringLiteral("auth failed"));

    service.on("POST", "/api/v1/ssh/connect", refusal(""));
    EXPECT_FALSE(QCoro::waitFor(store->connect(QStringLiteral("1"))));
    EXPECT_EQ(error(), text("connectFailed"));

    // An id that is not in the list fails before any prompt or request.
    EXPECT_FALSE(QCoro::waitFor(store->connect(QStringLiteral("missing"))));
    EXPECT_EQ(error(), text("connectionNotFound"));
}

TEST_F(StoreFixture, MissingCredentialAsksAndGivesUpWhenNoneComes)
{
    load({serviceRecord("1", "web")});
    // A dismissed prompt and a whitespace-only answer are both treated as no credential.
    for (const std::optional<QString> &reply : {std::optional<QString>(), std::optional<QString>("   ")}) {
        prompt->reply = reply;
        EXPECT_FALSE(QCoro::waitFor(store->connect(QStringLiteral("1"))));
        EXPECT_EQ(statusOf("1"), ConnectionStatus::DISCONNECTED);
        EXPECT_EQ(error(), text("credentialMissingEditConnection"));
    }
    EXPECT_EQ(prompt->asked.size(), 2);
    // The prompt is labelled with the connection's display name and asked for its auth type.
    EXPECT_EQ(prompt->asked.first(), std::make_pair(QStringLiteral("web"), AuthType::PASSWORD));
    EXPECT_EQ(service.hits("POST", "/api/v1/ssh/connect"), 0);
    EXPECT_EQ(keychainCredential("1"), std::nullopt);
}

TEST_F(StoreFixture, PromptAnswersAreRememberedAndUsed)
{
    load({serviceRecord("1", "web"), serviceRecord("2", "keyed", ConnectionStatus::DISCONNECTED, AuthType::PRIVATE_KEY)});
    // Passwords are sent and stored untrimmed, while the key below loses its surrounding newlines.
    prompt->reply = QStringLiteral(" pass word ");
    EXPECT_TRUE(QCoro::waitFor(store->connect(QStringLiteral("1"))));
    EXPECT_EQ(bodyOf(service.requests.last()).value("password").toString(), QStringLiteral(" pass word "))
        << "a password is used exactly as typed";
    EXPECT_EQ(keychainCredential("1")->password, QStringLiteral(" pass word "));

    prompt->reply = QStringLiteral("\n-----KEY-----\n");
    EXPECT_TRUE(QCoro::waitFor(store->connect(QStringLiteral("2"))));
    EXPECT_EQ(prompt->asked.last(), std::make_pair(QStringLiteral("keyed"), AuthType::PRIVATE_KEY));
    EXPECT_EQ(service.requests.last().body, QByteArray(R"({"authType":2,"privateKey":"-----KEY-----"})"));
    // Credential fields go authType, password, private key: the prompted key is stored as a
    // key-only credential under auth type 2.
    EXPECT_EQ(keychainCredential("2"), (Credential{2, std::nullopt, QStringLiteral("-----KEY-----")}));

    // Next run: the keychain answers, no prompt.
    ClientCredentialVault nextRun{&host.bridge};
    EXPECT_EQ((*nextRun.loadConnectionCredential("1"))->password, QStringLiteral(" pass word "));
    EXPECT_EQ(prompt->asked.size(), 2);
}

TEST_F(StoreFixture, JumpHostCredentialComesWithItsOwnLabel)
{
    // Record 1 jumps through id "9", which is not loaded; record 2 jumps through "3", a key-based
    // record with no stored credential.
    load({serviceRecord("1", "web", ConnectionStatus::DISCONNECTED, AuthType::PASSWORD, "9"),
          serviceRecord("2", "bastion-user", ConnectionStatus::DISCONNECTED, AuthType::PASSWORD, "3"),
          serviceRecord("3", "bastion", ConnectionStatus::DISCONNECTED, AuthType::PRIVATE_KEY)});
    remember("1", "pw1");
    remember("2", "pw2");

    // A jump target missing from the list fails at once with the jump error; there is nothing to
    // prompt for.
    EXPECT_FALSE(QCoro::waitFor(store->connect(QStringLiteral("1"))));
    EXPECT_EQ(error(), text("jumpCredentialMissingEditConnection")) << "the jump record is gone";
    EXPECT_EQ(statusOf("1"), ConnectionStatus::DISCONNECTED);
    EXPECT_TRUE(prompt->asked.isEmpty());

    prompt->reply.reset();
    EXPECT_FALSE(QCoro::waitFor(store->connect(QStringLiteral("2"))));
    // The jump prompt is labelled "user → jump target" by display name and asks for the jump
    // record's auth type.
    EXPECT_EQ(prompt->asked.last(), std::make_pair(QStringLiteral("bastion-user → bastion"), AuthType::PRIVATE_KEY));
    EXPECT_EQ(error(), text("jumpCredentialMissingEditConnection"));
    EXPECT_EQ(service.hits("POST", "/api/v1/ssh/connect"), 0);

    prompt->reply = QStringLiteral("JUMPKEY");
    EXPECT_TRUE(QCoro::waitFor(store->connect(QStringLiteral("2"))));
    // The body combines the target's remembered password with the jump host's type and prompted
    // key.
    EXPECT_EQ(service.requests.last().body,
              QByteArray(R"({"authType":1,"jumpAuthType":2,"jumpPrivateKey":"JUMPKEY","password":"pw2"})"));
    // The prompted jump key is filed under the jump record's own id, 3.
    EXPECT_EQ(keychainCredential("3")->privateKey, QStringLiteral("JUMPKEY"));
}

TEST_F(StoreFixture, UnreadableVaultFailsTheConnect)
{
    // A locked collection: the keychain is there, its item cannot be read.
    host.keyring->items.insert(kAggregateItem, R"({"2":"{\"authType\":1,\"password\":\"kept\"}"})");
    host.keyring->unreadable.insert(kAggregateItem);
    load({serviceRecord("1", "web")});
    EXPECT_FALSE(QCoro::waitFor(store->connect(QStringLiteral("1"))));
    // An unreadable vault marks the attempt FAILED, unlike a missing credential, which leaves the
    // record DISCONNECTED.
    EXPECT_EQ(statusOf("1"), ConnectionStatus::FAILED);
    EXPECT_EQ(error(), text("serverNetworkError"));
    EXPECT_TRUE(prompt->asked.isEmpty());
}

TEST_F(StoreFixture, WithoutAKeychainThePromptedCredentialServesTheRun)
{
    // A non-empty reason makes the keyring report itself unavailable, with that text as the
    // reason.
    host.keyring->unavailable = QStringLiteral("The name org.freedesktop.secrets was not provided");
    load({serviceRecord("1", "web")});
    prompt->reply = QStringLiteral("pw");
    EXPECT_TRUE(QCoro::waitFor(store->connect(QStringLiteral("1"))));
    EXPECT_EQ(prompt->keeping, QList<CredentialKeeping> {CredentialKeeping::THIS_RUN_ONLY});
    EXPECT_EQ(bodyOf(service.requests.last()).value("password").toString(), QStringLiteral("pw"));

    QCoro::waitFor(store->disconnect(QStringLiteral("1")));
    EXPECT_TRUE(QCoro::waitFor(store->connect(QStringLiteral("1"))));
    EXPECT_EQ(prompt->asked.size(), 1) << "kept in memory for the run";

    // The keyring is made reachable again only so that keychainCredential can read it.
    host.keyring->unavailable.clear();
    EXPECT_EQ(keychainCredential("1"), std::nullopt) << "nothing was written anywhere";
}

TEST_F(StoreFixture, Disconnect)
{
    load({serviceRecord("1", "web", ConnectionStatus::CONNECTED)});
    service.on("POST", "/api/v1/ssh/disconnect", refusal(""));
    EXPECT_FALSE(QCoro::waitFor(store->disconnect(QStringLiteral("1"))));
    EXPECT_EQ(error(), text("disconnectFailed"));
    // A refused disconnect leaves the record CONNECTED.
    EXPECT_EQ(statusOf("1"), ConnectionStatus::CONNECTED);

    service.on("POST", "/api/v1/ssh/disconnect", answer(QJsonValue()));
    EXPECT_TRUE(QCoro::waitFor(store->disconnect(QStringLiteral("1"))));
    EXPECT_EQ(statusOf("1"), ConnectionStatus::DISCONNECTED);
    EXPECT_EQ(store->state().error, std::nullopt);
}

TEST_F(StoreFixture, HeartbeatFollowsTheServiceForWatchedConnections)
{
    // a CONNECTED, b FAILED, c DISCONNECTED, d CONNECTING, e FAILED.
    load({serviceRecord("a", "a", ConnectionStatus::CONNECTED), serviceRecord("b", "b", ConnectionStatus::FAILED),
          serviceRecord("c", "c", ConnectionStatus::DISCONNECTED), serviceRecord("d", "d", ConnectionStatus::CONNECTING),
          serviceRecord("e", "e", ConnectionStatus::FAILED)});
    QHash<QString, FakeService::Reply> replies{
        {"a", answer(serviceRecord("a", "a", ConnectionStatus::DISCONNECTED))},    // status changed
        {"b", answer(serviceRecord("b", "b", ConnectionStatus::FAILED, AuthType::PASSWORD, "a"))}, // jump changed
        {"d", refusal("busy")},                                                     // failed envelope
        {"e", answer(serviceRecord("e", "e", ConnectionStatus::FAILED))},           // unchanged
    };
    QStringList asked;
    service.on("GET", "/api/v1/ssh/get_connection", [&](const RecordedRequest &request) {
        asked.append(queryId(request));
        return replies.value(queryId(request));
    });
    // The error is cleared and then set to "kept error" by a refused disconnect of c, which stays
    // DISCONNECTED and so is never polled.
    store->clearError();
    service.on("POST", "/api/v1/ssh/disconnect", refusal("kept error"));
    QCoro::waitFor(store->disconnect(QStringLiteral("c")));
    int changes = 0;
    // Connected after the setup so that only heartbeat updates are counted.
    QObject::connect(store.get(), &ConnectionStore::changed, [&] { ++changes; });

    // Well above the time of one tick here, so that ticks do not overlap.
    store->setHeartbeatInterval(250);
    store->startHeartbeat();
    // The second start must not begin a second loop; the exact order of the first four polls shows
    // a single sequence.
    store->startHeartbeat();
    ASSERT_TRUE(waitUntil([&] { return asked.size() >= 4; }));
    store->stopHeartbeat();
    EXPECT_FALSE(store->heartbeatRunning());
    // The polls run in list order, one at a time, skipping the DISCONNECTED record c.
    EXPECT_EQ(asked.mid(0, 4), (QStringList{"a", "b", "d", "e"})) << "one after another, DISCONNECTED left out";

    EXPECT_EQ(statusOf("a"), ConnectionStatus::DISCONNECTED);
    EXPECT_EQ(store->connection("b")->jumpEnabled, true);
    EXPECT_EQ(store->connection("b")->jumpConnectionId, QStringLiteral("a"));
    EXPECT_EQ(statusOf("d"), ConnectionStatus::CONNECTING) << "a failed envelope changes nothing";
    EXPECT_EQ(error(), QStringLiteral("kept error")) << "only an answered CONNECTED clears the error";
    // Two emissions for four answers: a's status and b's jump fields changed, while d's refusal
    // and e's same answer emit nothing.
    EXPECT_EQ(changes, 2);

    // A connection that came back clears the error.
    replies["d"] = answer(serviceRecord("d", "d", ConnectionStatus::CONNECTED));
    store->startHeartbeat();
    ASSERT_TRUE(waitUntil([&] { return statusOf("d") == ConnectionStatus::CONNECTED; }));
    store->stopHeartbeat();
    EXPECT_EQ(store->state().error, std::nullopt);
}

TEST_F(StoreFixture, UnloadSendsOneKeepaliveDisconnectPerLiveConnection)
{
    load({serviceRecord("1", "a", ConnectionStatus::CONNECTED), serviceRecord("2", "b", ConnectionStatus::FAILED),
          serviceRecord("3", "c", ConnectionStatus::CONNECTED)});
    const int before = service.requests.size();
    // The disconnects only reach the fake service once drainKeepalives has run.
    store->sendLiveConnectionDisconnects();
    client.api->drainKeepalives();
    QStringList ids;
    for (const RecordedRequest &request : service.requests.mid(before)) {
        EXPECT_EQ(request.method, QByteArray("POST"));
        EXPECT_EQ(request.path, QStringLiteral("/api/v1/ssh/disconnect"));
        ids.append(queryId(request));
    }
    // Sorted because the keepalive requests may arrive in any order.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"1", "3"}));
}

TEST_F(StoreFixture, ImportCreatesOneAfterAnotherAndFilesGroups)
{
    // Ids start at 10: item a gets 10 and item c gets 11, since b is never sent and the refused
    // item gets no id.
    int nextId = 10;
    service.on("POST", "/api/v1/ssh/create_connection", [&](const RecordedRequest &request) {
        if (bodyOf(request).value("host").toString() == QLatin1String("refused"))
            return refusal("duplicate");
        const QString id = QString::number(nextId++);
        listed.append(serviceRecord(id, bodyOf(request).value("connectionName").toString()));
        return answer(serviceRecord(id, "x"));
    });
    // a carries a padded group and a password; b has no username; "refused" is turned away by the
    // service; c's "Default group" normalises to "default".
    const auto counts = QCoro::waitFor(store->importConnections(QStringLiteral(R"({"connections":[
        {"host":"a","username":"root","group":" prod ","password":"pw"},
        {"host":"b"},
        {"host":"refused","username":"root"},
        {"host":"c","username":"root","group":"Default group"}
    ]})")));
    // Two created, two failed: the invalid b and the refused item.
    EXPECT_EQ(counts, (ConnectionStore::ImportCounts{2, 2}));
    // Three requests, because an invalid item is never sent.
    EXPECT_EQ(service.hits("POST", "/api/v1/ssh/create_connection"), 3);
    EXPECT_FALSE(bodyOf(service.requests.first()).contains("password")) << "the file's credential stays here";
    const ConnectionGroups groups = ConnectionGroups::load(client.storage);
    EXPECT_EQ(groups.entries().value("10").toString(), QStringLiteral("prod"));
    EXPECT_EQ(groups.entries().value("11").toString(), QStringLiteral("default"));
    EXPECT_EQ(store->connections().size(), 2) << "the list is loaded afterwards";
    EXPECT_EQ(store->connection("10")->group, QStringLiteral("prod"));
    EXPECT_EQ(host.calls.value("vault_save_credential"), 1) << "only the item that carried one";
    EXPECT_EQ(keychainCredential("10"), (Credential {1, QStringLiteral("pw"), std::nullopt}));
    // Import does not trigger the cloud sync.
    EXPECT_TRUE(synced.isEmpty());

    // The imported connection connects with it, without asking.
    EXPECT_TRUE(QCoro::waitFor(store->connect(QStringLiteral("10"))));
    EXPECT_EQ(bodyOf(service.requests.last()).value("password").toString(), QStringLiteral("pw"));
    EXPECT_TRUE(prompt->asked.isEmpty());

    // With the credential write failing, the item is still counted as created, and the lost
    // credential is reported through the error.
    host.keyring->failWrite.insert(kAggregateItem);
    EXPECT_EQ(QCoro::waitFor(store->importConnections(
                  QStringLiteral(R"([{"host":"d","username":"root","password":"pw"}])"))),
              (ConnectionStore::ImportCounts {1, 0}));
    EXPECT_EQ(error(), text("serverNetworkError"))
        << "a credential the keychain refused is not lost silently";
    host.keyring->failWrite.clear();


    // An empty array creates and fails nothing; a broken document counts as one failure with the
    // matching localized error.
    EXPECT_EQ(QCoro::waitFor(store->importConnections(QStringLiteral("[]"))), (ConnectionStore::ImportCounts{0, 0}));
    struct Broken
    {
        QString text;
        const char *key;
    };
    for (const Broken &broken : {Broken{"{}", "importConnectionsArrayMissing"}, Broken{"[{", "importJsonInvalid"}}) {
        EXPECT_EQ(QCoro::waitFor(store->importConnections(broken.text)), (ConnectionStore::ImportCounts{0, 1}));
        EXPECT_EQ(error(), text(broken.key));
    }
}

TEST_F(StoreFixture, GroupsExportAndLocalState)
{
    load({serviceRecord("1", "web"), serviceRecord("2", "db", ConnectionStatus::CONNECTED)});
    // The group is trimmed, set on the loaded record and saved to local storage.
    store->setConnectionGroup(QStringLiteral("1"), QStringLiteral("  staging "));
    EXPECT_EQ(store->connection("1")->group, QStringLiteral("staging"));
    EXPECT_EQ(ConnectionGroups::load(client.storage).groupOf(QStringLiteral("1")), QStringLiteral("staging"));

    // The injected clock supplies exportedAt, so the export time is exact and independent of the
    // real time.
    store->setClock([] { return qint64(1714557600000); });
    const QJsonObject exported = QJsonDocument::fromJson(store->exportConnections().toUtf8()).object();
    EXPECT_EQ(exported.value("exportedAt").toString(), QStringLiteral("2024-05-01T10:00:00.000Z"));
    EXPECT_EQ(exported.value("connections").toArray().at(0).toObject().value("group").toString(),
              QStringLiteral("staging"));

    // One call updates the profile's base URL, the state's URL and the URL inside the server
    // status.
    store->setServerUrl(QStringLiteral("http://127.0.0.1:9"));
    EXPECT_EQ(client.profile->serviceBaseUrl(), QStringLiteral("http://127.0.0.1:9"));
    EXPECT_EQ(store->state().serverUrl, QStringLiteral("http://127.0.0.1:9"));
    EXPECT_EQ(store->state().serverStatus.url, QStringLiteral("http://127.0.0.1:9"));
    // Only connected is given; the status keeps the URL set above.
    store->setServerStatus({.connected = false});
    EXPECT_FALSE(store->state().serverStatus.connected);
    EXPECT_EQ(store->state().serverStatus.url, QStringLiteral("http://127.0.0.1:9"));

    store->markAllDisconnected();
    EXPECT_EQ(statusOf("2"), ConnectionStatus::DISCONNECTED);
    store->selectConnection(QStringLiteral("2"));
    // reset clears the list, the current id, the error and the loading flag.
    store->reset();
    EXPECT_TRUE(store->connections().isEmpty());
    EXPECT_EQ(store->state().currentConnectionId, std::nullopt);
    EXPECT_EQ(store->state().error, std::nullopt);
    EXPECT_FALSE(store->state().loading);
}

TEST_F(StoreFixture, HostKeysAreShownWhenTrustedAndNamedWhenChanged)
{
    QJsonObject target = serviceRecord("1", "web");
    // The optional fields are mapped from the list; a keepalive of 0 is kept as 0, not replaced by
    // a default.
    target.insert(QStringLiteral("connectTimeout"), 45);
    target.insert(QStringLiteral("keepaliveInterval"), 0);
    target.insert(QStringLiteral("startupCommand"), QStringLiteral("cd /srv"));
    QJsonObject sameAddress = serviceRecord("2", "web as admin");
    sameAddress.insert(QStringLiteral("host"), QStringLiteral("10.0.0.1"));
    sameAddress.insert(QStringLiteral("hostKeyFingerprint"), QStringLiteral("SHA256:old"));
    load({target, sameAddress});
    EXPECT_EQ(store->connection("1")->connectTimeout, 45);
    EXPECT_EQ(store->connection("1")->keepaliveInterval, 0);
    EXPECT_EQ(store->connection("1")->startupCommand, QStringLiteral("cd /srv"));
    remember("1", "pw");

    const auto hostKey = [](const char *event) {
        return QJsonObject {{QStringLiteral("fingerprint"), QStringLiteral("SHA256:abc")},
                            {QStringLiteral("event"), QLatin1String(event)}};
    };
    // A TRUSTED_NEW event stores the fingerprint on the record and raises a notice naming the
    // fingerprint and the address.
    service.on("POST", "/api/v1/ssh/connect",
               answer(QJsonObject {{QStringLiteral("hostKey"), hostKey("TRUSTED_NEW")},
                                   {QStringLiteral("hostKeyFingerprint"), QStringLiteral("SHA256:abc")}}));
    ASSERT_TRUE(QCoro::waitFor(store->connect(QStringLiteral("1"))));
    EXPECT_EQ(store->connection("1")->hostKeyFingerprint, QStringLiteral("SHA256:abc"));
    ASSERT_TRUE(store->state().notice);
    EXPECT_TRUE(store->state().notice->contains(QStringLiteral("SHA256:abc")));
    EXPECT_TRUE(store->state().notice->contains(QStringLiteral("10.0.0.1:22")));

    // A changed key comes back as a refusal with its own code; the error is the localized
    // hostKeyChangedRefused text with address and fingerprint, not the service's info.
    QJsonObject changed {{QStringLiteral("code"), QStringLiteral("SSH_HOST_KEY_CHANGED")},
                         {QStringLiteral("info"), QStringLiteral("Host key changed")},
                         {QStringLiteral("data"), QJsonObject {{QStringLiteral("hostKey"), hostKey("CHANGED")}}}};
    service.on("POST", "/api/v1/ssh/connect", FakeService::Reply {200, QJsonDocument(changed).toJson()});
    // Disconnect first so this connect is not answered as already connected.
    QCoro::waitFor(store->disconnect(QStringLiteral("1")));
    EXPECT_FALSE(QCoro::waitFor(store->connect(QStringLiteral("1"))));
    EXPECT_EQ(error(), client.language->t(QStringLiteral("hostKeyChangedRefused"),
                                          {{QStringLiteral("address"), QStringLiteral("10.0.0.1:22")},
                                           {QStringLiteral("fingerprint"), QStringLiteral("SHA256:abc")}}));

    service.on("POST", "/api/v1/ssh/forget_host_key", refusal(""));
    EXPECT_FALSE(QCoro::waitFor(store->forgetHostKey(QStringLiteral("1"))));
    EXPECT_EQ(error(), text("forgetHostKeyFailed"));
    // A successful forget clears the fingerprint on every record at that address, including the
    // one that held the old pin.
    service.on("POST", "/api/v1/ssh/forget_host_key", answer(QJsonObject {}));
    EXPECT_TRUE(QCoro::waitFor(store->forgetHostKey(QStringLiteral("1"))));
    EXPECT_EQ(queryId(service.requests.last()), QStringLiteral("1"));
    EXPECT_EQ(store->connection("1")->hostKeyFingerprint, std::nullopt);
    EXPECT_EQ(store->connection("2")->hostKeyFingerprint, std::nullopt) << "the pin belongs to the address";
}

TEST_F(StoreFixture, TestSendsTheWholeFormAndAKeysPassphrase)
{
    service.on("POST", "/api/v1/ssh/test_connection", answer(QJsonObject {}));
    ConnectionForm form = passwordForm(QStringLiteral("web"), QString());
    // The password is reset so the test body carries only the key and its passphrase.
    form.password.reset();
    form.authType = AuthType::PRIVATE_KEY;
    form.privateKey = QStringLiteral("KEY");
    form.passphrase = QStringLiteral("phrase");
    form.startupCommand = QStringLiteral("uptime");
    EXPECT_TRUE(QCoro::waitFor(store->testConnection(form)).ok());
    const QJsonObject body = bodyOf(service.requests.last());
    EXPECT_EQ(body.value("privateKey").toString(), QStringLiteral("KEY"));
    EXPECT_EQ(body.value("passphrase").toString(), QStringLiteral("phrase"));
    EXPECT_EQ(body.value("startupCommand").toString(), QStringLiteral("uptime"));
    // The passphrase counts as a secret and is left out of the create and update body.
    EXPECT_FALSE(form.toJsonWithoutSecrets().contains(QStringLiteral("passphrase")));

    // A remembered key's passphrase goes with every connect.
    load({serviceRecord("1", "web", ConnectionStatus::DISCONNECTED, AuthType::PRIVATE_KEY)});
    // credentialForm carries the passphrase along, and the remembered credential then sends it
    // with every connect.
    ASSERT_TRUE(vault.saveConnectionCredential(QStringLiteral("1"), form.credentialForm()).ok());
    ASSERT_TRUE(QCoro::waitFor(store->connect(QStringLiteral("1"))));
    EXPECT_EQ(service.requests.last().body, QByteArray(R"({"authType":2,"passphrase":"phrase","privateKey":"KEY"})"));
}
