// The desktop client's memory with ten terminals: the client as the application builds it (services,
// window, workbench, mimalloc) signed in against a real brivane-server and sshd, ten connections each
// with its terminal open and 10,000 lines of output in it. Prints one JSON line with the process's PSS
// before the first terminal and with all of them, and what the terminal models hold by their own count.
//
//   terminal_footprint_bench [--terminals N] [--lines N]
#include "bridge/HostBridge.h"
#include "model/TerminalScreen.h"
#include "registry/TerminalInstance.h"
#include "registry/TerminalRegistry.h"
#include "root/ApplicationRoot.h"
#include "root/ClientServices.h"
#include "root/WorkspaceSlots.h"
#include "session/AccountStore.h"
#include "sshd/TestSshd.h"
#include "store/ConnectionStore.h"
#include "support/MemoryKeyringStore.h"
#include "support/ServerProcess.h"
#include "support/ServiceClients.h"
#include "terminalview/TerminalView.h"
#include "vault/KeychainVault.h"
#include "vault/SessionTokenStore.h"
#include "vault/VaultCommands.h"
#include "workbench/Workbench.h"
#include "workbench/state/WorkbenchLayout.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace brivane;
using namespace brivane::client;

namespace {

// Reads the process's proportional set size from the Linux smaps rollup, whose Pss line is given
// in kB. For example, "Pss:   204800 kB" is cut after "Pss:", trimmed and split at spaces, leaving
// 204800, which divided by 1024 gives 200.0. The function returns -1 when the file cannot be
// opened or has no Pss line.
double pssMegabytes()
{
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

int giveUp(const std::string &message)
{
    // Returning 1 lets each failure in main end as `return giveUp(...)`, giving a failing exit
    // status.
    std::fprintf(stderr, "terminal_footprint_bench: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets the window show without a display, and it has to be set before
    // QApplication is built. A platform the caller already chose is kept.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int terminals = 10;
    int lines = 10000;
    // Options are read as flag-value pairs, so an unknown flag skips its value too, and a trailing
    // flag with no value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--terminals")
            terminals = std::atoi(argv[i + 1]);
        else if (std::string(argv[i]) == "--lines")
            lines = std::atoi(argv[i + 1]);
    }

    test::TestSshd sshd;
    // Password login is required because every connection below signs in with the sshd's password.
    if (!sshd.running() || !sshd.passwordLoginAvailable())
        return giveUp("the test sshd needs to run as root for password login: " + sshd.error());
    auto server = server::testing::ServerProcess::start();
    if (!server)
        return giveUp("brivane-server did not start");
    // This token is handed to the account later, which makes the client signed in without going
    // through its login screen.
    const QString token = QString::fromStdString(
        server::testing::signUpThroughDesktopSignIn(server->webPort(), "footprint@example.com", "a long passphrase 9"));

    // The vault and the session-token store share one in-memory keyring, so the run keeps its
    // secrets in memory.
    auto keyring = std::make_shared<test::MemoryKeyringStore>();
    host::KeychainVault vault({keyring});
    host::SessionTokenStore tokens({keyring});
    host::HostBridge bridge;
    host::registerVaultCommands(bridge, vault);
    host::registerSessionTokenCommands(bridge, tokens);
    QTemporaryDir data;
    BuildSettings build;
    build.edition = QStringLiteral("international");
    build.serverUrl = QString::fromStdString(server->apiUrl());
    build.webUrl = QStringLiteral("http://127.0.0.1:%1").arg(server->webPort());
    build.developmentBuild = true;
    ClientServices services(&bridge, data.path(), build);
    const WorkbenchSlots views = workspaceSlots();
    ApplicationRoot root(services, [views](ClientServices &s) { return new Workbench(s, views); });
    root.resize(1280, 800);
    root.show();
    services.account().applyServerToken(token, UserProfile {{{"email", "footprint@example.com"}}});
    // The workbench is only built once the account holds the token, so the run waits up to 10 s
    // for it to appear as a child of the root.
    if (!QTest::qWaitFor([&] { return root.findChild<Workbench *>() != nullptr; }, 10000))
        return giveUp("the workbench did not come up");
    Workbench *workbench = root.findChild<Workbench *>();
    ConnectionStore &store = services.connections();

    QStringList ids;
    for (int i = 0; i < terminals; ++i) {
        ConnectionForm f;
        f.connectionName = QStringLiteral("host-%1").arg(i);
        f.host = QStringLiteral("127.0.0.1");
        f.port = sshd.port();
        f.username = QString::fromStdString(sshd.username());
        f.password = QString::fromStdString(sshd.password());
        f.strictHostKeyCheck = false;
        if (!QCoro::waitFor(store.createConnection(f)))
            return giveUp("creating a connection failed");
        // createConnection does not hand back the new id, so it is found by the unique name
        // "host-i" in the store's list.
        for (const auto &record : store.connections())
            if (record.name == f.connectionName)
                ids << record.id;
        if (!QCoro::waitFor(store.connect(ids.last())))
            return giveUp("connecting failed: " + store.state().error.value_or(QString()).toStdString());
    }
    QTest::qWait(500);
    // This is the baseline: signed in and with every connection up, but before any terminal is
    // opened.
    const double before = pssMegabytes();

    TerminalRegistry *registry = nullptr;
    for (const QString &id : ids) {
        store.selectConnection(id);
        workbench->layout().openTerminal();
        // The registry is looked up again on each pass, and the wait checks it is non-null,
        // because it is found as a child of the store only after terminals open.
        registry = store.findChild<TerminalRegistry *>();
        if (!QTest::qWaitFor([&] { return registry && registry->instance(id) && registry->instance(id)->live(); }, 20000))
            return giveUp("a terminal did not open");
        TerminalInstance *instance = registry->instance(id);
        QTest::qWait(300);
        // The trailing \r acts as Enter, so the remote shell runs seq and prints `lines` numbered
        // lines.
        instance->channel().sendInput(QStringLiteral("seq -f 'line %g of the footprint run' 1 %1\r").arg(lines));
        // The last screenful stays on screen rather than in scroll-back. With 10,000 lines and 40
        // rows, the wait ends at 9,960 scroll-back lines.
        if (!QTest::qWaitFor([&] { return instance->screen().scrollbackLines() >= lines - instance->screen().rows(); }, 60000))
            return giveUp("the output did not arrive");
    }
    QTest::qWait(1000);
    // The second reading comes after a one-second pause, so the output of the last terminal has
    // settled.
    const double after = pssMegabytes();
    std::size_t modelBytes = 0;
    for (const QString &id : ids)
        modelBytes += registry->instance(id)->screen().modelBytes();
    std::printf("{\"terminals\": %d, \"lines_each\": %d, \"pss_mb_signed_in\": %.1f, \"pss_mb\": %.1f, "
                "\"terminal_models_mb\": %.1f}\n",
                terminals, lines, before, after, double(modelBytes) / 1e6);
    return 0;
}
