// One large file up and down through the desktop client's own transfer code (the transfer queue over the
// file service client, as the panels use it) against a real brivane-server and sshd, and, in the same
// run, through OpenSSH's sftp against the same sshd. Prints both throughputs, their ratio, and the
// client's peak resident memory during its transfers (it must not grow with the file).
//
//     bench_client_transfer [--size-mb 1024]
#include "LiveConnection.h"
#include "TransferReference.h"
#include "service/FileService.h"
#include "support/client/ClientHarness.h"
#include "transfers/TransferQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>

namespace fs = std::filesystem;
using brivane::bench::LiveConnection;
using namespace brivane::bench;
using namespace brivane::client;

namespace {

// Scans /proc/self/status for the first line that starts with key and parses the number after it;
// std::stol skips the leading whitespace and stops at the " kB" unit, so "VmRSS:   12345 kB" gives
// 12345. Returns -1 when no line has the key.
long kibOf(const std::string &key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

// Runs the job to its end; seconds taken, or negative when a file failed.
double runJob(TransferQueue &queue, const std::function<int()> &start)
{
    QElapsedTimer clock;
    clock.start();
    // The job is started after the clock, so the measured time includes queuing the job as well as
    // moving the bytes.
    const int job = start();
    QEventLoop loop;
    QObject::connect(&queue, &TransferQueue::changed, &loop, [&] {
        if (queue.summary(job).finished)
            loop.quit();
    });
    // The job may already be finished by the time the connection exists; without this check the
    // loop would wait for a change that never comes.
    if (!queue.summary(job).finished)
        loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const TransferSummary summary = queue.summary(job);
    // Any file not counted as done marks the whole run as failed; the message is the text of the
    // first failure, or "?" when no failure was recorded.
    if (summary.done != summary.total) {
        std::cerr << "transfer failed: "
                  << (summary.failures.isEmpty() ? std::string("?")
                                                 : summary.failures.first().second.toStdString())
                  << "\n";
        return -1;
    }
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::uint64_t sizeMb = 1024;
    // Every argument except the last is tried as a flag name, so a later --size-mb overrides an
    // earlier one; std::stoull throws on a value that is not a number.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--size-mb")
            sizeMb = std::stoull(argv[i + 1]);
    // The size is in MiB, so the default 1024 gives 1,073,741,824 bytes.
    const std::uint64_t size = sizeMb * 1024 * 1024;

    LiveConnection live;
    if (!live.error().empty()) {
        std::cerr << "bench_client_transfer: " << live.error() << "\n";
        return 1;
    }
    // The process id keeps the directories of runs that overlap apart.
    const fs::path work = fs::temp_directory_path() / ("brivane-client-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    fs::permissions(work, fs::perms::all); // the sshd account writes its copies here
    const fs::path source = work / "source.bin";
    writeRandomFile(source, size);

    const QString apiUrl = QString::fromStdString(live.server().apiUrl());
    brivane::test::ClientHarness client(apiUrl, apiUrl);
    // The token comes from the live connection, so the client's requests are made as that
    // signed-in session.
    client.session->setAccessToken(QString::fromStdString(live.token()));
    FileService files(*client.api);
    TransferQueue queue(files);
    const QString connectionId = QString::fromStdString(live.connectionId());
    const fs::path clientRemote = work / "client-remote.bin";
    const fs::path clientBack = work / "client-back.bin";

    const long rssBefore = kibOf("VmRSS:");
    // Because VmHWM is read right after each job, the upload peak and the download peak each cover
    // only their own job.
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak counts from here
    const double clientUp = runJob(queue, [&] {
        UploadPlan plan;
        plan.connectionId = connectionId;
        plan.targetDirectory = QString::fromStdString(work.string());
        plan.files.append(
            {QString::fromStdString(source.string()), QStringLiteral("client-remote.bin"), qint64(size)});
        return queue.upload(plan);
    });
    const long rssPeakUp = kibOf("VmHWM:");
    std::ofstream("/proc/self/clear_refs") << "5";
    const double clientDown = runJob(queue, [&] {
        return queue.download(connectionId, QString::fromStdString(clientRemote.string()),
                              QString::fromStdString(clientBack.string()), qint64(size));
    });
    const long rssPeakDown = kibOf("VmHWM:");
    const long rssPeak = std::max(rssPeakUp, rssPeakDown);
    // Compares the source with the downloaded copy, so the check covers the whole round trip and
    // not just the exit status.
    if (clientUp < 0 || clientDown < 0 || !sameContent(source, clientBack)) {
        std::cerr << "client transfer failed or differs\n";
        return 1;
    }

    const fs::path sftpRemote = work / "sftp-remote.bin";
    const fs::path sftpBack = work / "sftp-back.bin";
    // Both sftp commands run against the same sshd and directory as the client's transfers; a
    // negative time is treated as a failure below.
    const auto sftp = [&](const std::string &command) { return timedSftp(live, work, command); };
    const double sftpUp = sftp("put " + source.string() + " " + sftpRemote.string());
    const double sftpDown = sftp("get " + sftpRemote.string() + " " + sftpBack.string());
    if (sftpUp < 0 || sftpDown < 0 || !sameContent(source, sftpBack)) {
        std::cerr << "sftp transfer failed or differs\n";
        return 1;
    }

    const double mb = static_cast<double>(size) / (1024 * 1024);
    std::printf("file size                %8.0f MiB\n", mb);
    // Throughput is size over seconds, so the ratio sftpUp / clientUp equals client throughput
    // over sftp throughput; a client that takes 4 s where sftp takes 5 s gives 1.25.
    std::printf("upload   client %8.1f MiB/s   sftp %8.1f MiB/s   client/sftp %.2f\n", mb / clientUp,
                mb / sftpUp, sftpUp / clientUp);
    std::printf("download client %8.1f MiB/s   sftp %8.1f MiB/s   client/sftp %.2f\n", mb / clientDown,
                mb / sftpDown, sftpDown / clientDown);
    std::printf("client memory            before %ld KiB   peak during its transfers %ld KiB"
                " (upload %ld, download %ld)\n",
                rssBefore, rssPeak, rssPeakUp, rssPeakDown);
    // The error_code overload keeps a failed cleanup from throwing at the end of an otherwise
    // complete run.
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 0;
}
