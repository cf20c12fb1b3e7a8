// Runs the test sshd until it is told to stop, for trying the app by hand and for benchmarks that need a
// real host: prints {"port", "username", "password", "keyFile"} as one JSON line, then waits for SIGINT or
// SIGTERM and removes the account and files it made.
#include "sshd/TestSshd.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>

int main()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    brivane::test::TestSshd sshd;
    if (!sshd.running()) {
        std::cerr << "sshd did not start: " << sshd.error() << '\n';
        return 1;
    }
    const std::string keyFile = sshd.directory() + "/client_ed25519";
    std::ofstream(keyFile) << sshd.privateKeyText();
    std::cout << "{\"port\":" << sshd.port() << ",\"username\":\"" << sshd.username() << "\",\"password\":\""
              << sshd.password() << "\",\"keyFile\":\"" << keyFile << "\"}" << std::endl;
    int received = 0;
    sigwait(&stopSignals, &received);
    return 0;
}
