#pragma once

#include "ClientBuild.h"
#include "KeychainHost.h"
#include "ServiceSuite.h"
#include "profile/BuildSettings.h"
#include "root/ApplicationRoot.h"
#include "root/ClientServices.h"
#include "registry/TerminalRegistry.h"
#include "root/WorkspaceSlots.h"
#include "session/AccountStore.h"
#include "store/ConnectionStore.h"
#include "support/ServerProcess.h"
#include "workbench/Workbench.h"
#include "workbench/state/WorkbenchLayout.h"

#include <QMainWindow>
#include <QSize>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <memory>

namespace brivane::test {

// A service suite whose cases each get a client of their own (a fresh data folder and keychain) with a
// workbench window signed in as the suite's user.
class WorkbenchSuite : public ServiceSuite
{
protected:
    // Shows the signed-in workbench; the case fails when it does not appear.
    void openWorkbench(const QString &email, QSize size,
                       const client::WorkbenchSlots &views = client::workspaceSlots())
    {
        using namespace client;
        ConnectionStore::forgetLiveLinkResetForTesting();
        services = std::make_unique<ClientServices>(&host.bridge, QString::fromStdString(data.path().string()),
                                                    clientBuildFor(*s_server));
        window = std::make_unique<QMainWindow>();
        root = new ApplicationRoot(*services, [views](ClientServices &s) { return new Workbench(s, views); });
        window->setCentralWidget(root);
        window->resize(size);
        window->show();
        services->account().applyServerToken(s_token, UserProfile {{{"email", email}}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return workbench() != nullptr; }, 5000));
    }
    void TearDown() override
    {
        window.reset();
        services.reset();
    }

    client::Workbench *workbench() const { return root->findChild<client::Workbench *>(); }
    client::TerminalRegistry *registry() const
    {
        return services->connections().findChild<client::TerminalRegistry *>();
    }

    // A connection to the suite's sshd, saved and connected; its id. The service keeps the suite's
    // connections from one case to the next, so each case names its own.
    QString addConnected(const QString &name)
    {
        client::ConnectionForm f;
        f.connectionName = name;
        f.host = QStringLiteral("127.0.0.1");
        f.port = s_sshd->port();
        f.username = QString::fromStdString(s_sshd->username());
        f.password = QString::fromStdString(s_sshd->password());
        f.strictHostKeyCheck = false;
        f.connectTimeout = 10;
        client::ConnectionStore &store = services->connections();
        EXPECT_TRUE(QCoro::waitFor(store.createConnection(f)));
        QString id;
        for (const auto &record : store.connections())
            if (record.name == name)
                id = record.id;
        EXPECT_TRUE(QCoro::waitFor(store.connect(id)));
        return id;
    }
    // Selects the connection and opens its terminal; true once the terminal has a live session.
    bool showLive(const QString &id)
    {
        services->connections().selectConnection(id);
        workbench()->layout().openTerminal();
        return QTest::qWaitFor([&] { return registry() && registry()->liveSession(id).has_value(); }, 20000);
    }

    server::testing::TempDir data;
    KeychainHost host;
    std::unique_ptr<client::ClientServices> services;
    std::unique_ptr<QMainWindow> window;
    client::ApplicationRoot *root = nullptr;
};

} // namespace brivane::test
