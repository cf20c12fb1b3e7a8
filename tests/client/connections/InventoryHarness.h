#pragma once

// The host inventory's surroundings for view tests: a connection store against a fake service, the
// look's stores with the application style applied, and a vault that keeps credentials for the run.
#include "store/ConnectionStore.h"
#include "support/FakeService.h"
#include "support/client/ClientHarness.h"
#include "theme/AppSettingsStore.h"
#include "theme/AppearanceController.h"
#include "theme/ThemeStore.h"
#include "vault/ClientCredentialVault.h"
#include "views/ConnectionViewContext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <qcoro/qcorotask.h>

#include <memory>

namespace brivane::test {

inline FakeService::Reply answer(const QJsonValue &data = {})
{
    QJsonObject body {{QStringLiteral("code"), QStringLiteral("0000")}, {QStringLiteral("data"), data}};
    return {200, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

struct Host
{
    QString id;
    QString name;
    QString host;
    QString user = QStringLiteral("root");
    client::ConnectionStatus status = client::ConnectionStatus::DISCONNECTED;
    QString group; // empty: the default group
    int port = 22;
    bool jump = false;
};

inline QJsonObject serviceRecord(const Host &host)
{
    QJsonObject record {
        {QStringLiteral("connectionId"), host.id},    {QStringLiteral("connectionName"), host.name},
        {QStringLiteral("host"), host.host},          {QStringLiteral("port"), host.port},
        {QStringLiteral("username"), host.user},      {QStringLiteral("authType"), 1},
        {QStringLiteral("status"), int(host.status)}, {QStringLiteral("jumpEnabled"), host.jump}};
    if (host.jump)
        record.insert(QStringLiteral("jumpConnectionId"), QStringLiteral("bastion"));
    return record;
}

// Eight hosts of different kinds, for the pictures and the row tests.
inline QList<Host> variedHosts()
{
    using client::ConnectionStatus;
    return {
        {"web", "web-prod-01", "10.0.0.5", "deploy", ConnectionStatus::CONNECTED, "Production"},
        {"db", "db-replica", "10.0.0.6", "postgres", ConnectionStatus::CONNECTED, "Production", 5432},
        {"stage", "staging", "stage.internal.example.org", "ops", ConnectionStatus::FAILED, "Staging"},
        {"bastion", "bastion", "203.0.113.10", "root", ConnectionStatus::CONNECTING, ""},
        {"cache", "redis-cache-with-a-rather-long-name", "10.0.1.20", "redis", ConnectionStatus::DISCONNECTED,
         "Production", 22, true},
        {"ci", "ci-runner", "10.0.2.4", "gitlab-runner", ConnectionStatus::DISCONNECTED, " Default Group "},
        {"lab", "", "192.168.1.50", "pi", ConnectionStatus::DISCONNECTED, "Home lab"},
        {"mon", "monitoring", "10.0.3.3", "grafana", ConnectionStatus::CONNECTED, "Staging", 2222, true},
    };
}

struct InventoryHarness
{
    FakeService service;
    QJsonArray listed;
    ClientHarness client {service.baseUrl(), service.baseUrl()};
    client::ClientCredentialVault vault {nullptr};
    client::ThemeStore themes {client.storage};
    client::AppSettingsStore settings {client.storage};
    client::AppearanceController appearance {*qApp, themes, settings};
    std::unique_ptr<client::ConnectionStore> store;

    InventoryHarness()
    {
        client::ConnectionStore::forgetLiveLinkResetForTesting();
        service.on("GET", "/api/v1/ssh/connection_list",
                   [this](const RecordedRequest &) { return answer(listed); });
        service.on("POST", "/api/v1/ssh/connect", answer());
        service.on("POST", "/api/v1/ssh/disconnect", answer());
        service.on("POST", "/api/v1/ssh/delete_connection", answer());
        store = std::make_unique<client::ConnectionStore>(*client.api, *client.profile, client.storage, vault,
                                                          *client.language);
    }

    client::ConnectionViewContext context() { return {*store, vault, *client.language, themes, settings}; }

    // The store loads these hosts; each remembers a password so that connecting needs no prompt.
    void load(const QList<Host> &hosts)
    {
        listed = {};
        for (const Host &host : hosts) {
            listed.append(serviceRecord(host));
            client::CredentialForm form;
            form.password = QStringLiteral("pw");
            (void)vault.saveConnectionCredential(host.id, form);
        }
        QCoro::waitFor(store->fetchConnections());
        // The group map is the device's; the service knows nothing of it.
        for (const Host &host : hosts)
            if (!host.group.isEmpty())
                store->setConnectionGroup(host.id, host.group);
    }

    int requests(const QString &path, const QString &id = {}) const
    {
        int count = 0;
        for (const RecordedRequest &request : service.requests)
            if (request.path == path &&
                (id.isEmpty() || request.query.contains(QStringLiteral("connectionId=") + id)))
                ++count;
        return count;
    }
};

template<typename Predicate> bool waitUntil(Predicate done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace brivane::test
