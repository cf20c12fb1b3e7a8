// Upload and download of one large file through brivane-server (HTTP → SFTP on the server's link) and,
// in the same run, straight through OpenSSH's sftp against the same sshd. Prints both throughputs, their
// ratio, and the server's peak memory during its uploads and during its downloads. A third figure is the
// SFTP side alone: RemoteFiles in this process over a link of its own, fed from and into the local file.
//
//     bench_file_transfer [--size-mb 256] [--rounds 1]
#include "LiveConnection.h"
#include "TransferReference.h"

#include "files/RemoteFiles.h"
#include "ssh/MemoryHostKeyStore.h"
#include "ssh/SshLink.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <vector>

namespace fs = std::filesystem;
using brivane::bench::LiveConnection;
using namespace brivane::bench;
using brivane::server::testing::urlEncode;

namespace {

// Returns the rest of the first /proc/<pid>/status line that starts with key, such as "  123456
// kB" for "VmRSS:". It returns "?" when the file or the line is missing.
std::string memoryOf(pid_t pid, const std::string &key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0)
            return line.substr(key.size());
    }
    return "?";
}

// The whole file as bytes; an unreadable file gives an empty string.
std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The peak resident size so far, then a fresh count from now on.
std::string takePeak(pid_t pid)
{
    // VmHWM is the peak resident size. Writing 5 to clear_refs resets that peak to the current
    // resident size, so the next read covers only what happened since.
    const std::string peak = memoryOf(pid, "VmHWM:");
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
    return peak;
}

namespace files = brivane::server::files;
namespace ssh = brivane::server::ssh;

// Feeds RemoteFiles from a local file; gcount gives the count actually read, which is short or 0
// at the end of the file.
class FileReader : public files::ChunkReader
{
public:
    explicit FileReader(const fs::path &path) : m_in(path, std::ios::binary) { }
    brivane::server::Expected<std::size_t> read(char *buffer, std::size_t capacity) override
    {
        m_in.read(buffer, static_cast<std::streamsize>(capacity));
        return static_cast<std::size_t>(m_in.gcount());
    }

private:
    std::ifstream m_in;
};

// Writes downloaded chunks straight into a local file; begin ignores its size argument.
class FileWriter : public files::ChunkWriter
{
public:
    explicit FileWriter(const fs::path &path) : m_out(path, std::ios::binary | std::ios::trunc) { }
    brivane::server::Expected<void> begin(std::uint64_t) override { return {}; }
    brivane::server::Expected<void> write(std::string_view bytes) override
    {
        m_out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return {};
    }

private:
    std::ofstream m_out;
};

// RemoteFiles over a link of this process: what the service's SFTP side manages without HTTP.
class DirectFiles
{
public:
    // Logs in with the key to the same sshd the service uses, with host keys kept in memory for
    // this process only. On failure m_files stays null and every transfer returns -1.
    explicit DirectFiles(const LiveConnection &live)
    {
        ssh::SshTarget target;
        target.host = "127.0.0.1";
        target.port = live.sshd().port();
        target.credentials.username = live.sshd().username();
        target.credentials.authKind = ssh::AuthKind::PrivateKey;
        target.credentials.privateKey.assign(live.sshd().privateKeyText());
        auto link = ssh::SshLink::connect(ssh::ConnectRequest {target, std::nullopt},
                                          ssh::HostKeyTrust(m_hostKeys, "bench"), ssh::StartupCommand::Skip);
        if (!link) {
            std::cerr << "direct link failed: " << link.error().message << "\n";
            return;
        }
        // The link is kept here as well as in RemoteFiles, so the destructor can disconnect it.
        m_link = *link;
        m_files = std::make_unique<files::RemoteFiles>(m_link);
    }
    // RemoteFiles is released before the link is disconnected.
    ~DirectFiles()
    {
        m_files.reset();
        if (m_link)
            m_link->disconnect();
    }

    // Seconds, or a negative number when it failed.
    double upload(const fs::path &source, const fs::path &remote)
    {
        FileReader reader(source);
        return timedCall([&] { return m_files->upload(*files::RemotePath::parse(remote.string()), reader); });
    }
    double download(const fs::path &remote, const fs::path &into)
    {
        FileWriter writer(into);
        return timedCall(
            [&] { return m_files->download(*files::RemotePath::parse(remote.string()), writer); });
    }

private:
    // Times only the call itself; a null m_files or a failed result gives -1, with the error
    // written to stderr.
    template<typename F> double timedCall(F call)
    {
        if (!m_files)
            return -1;
        const auto start = std::chrono::steady_clock::now();
        if (auto done = call(); !done) {
            std::cerr << "direct transfer failed: " << done.error().message << "\n";
            return -1;
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    ssh::MemoryHostKeyStore m_hostKeys;
    std::shared_ptr<ssh::SshLink> m_link;
    std::unique_ptr<files::RemoteFiles> m_files;
};

// Parses the number after leading blanks, so "   123456 kB" gives 123456 and "?" gives 0.
std::uint64_t kilobytes(const std::string &memoryLine)
{
    return std::strtoull(memoryLine.c_str() + memoryLine.find_first_not_of(" \t"), nullptr, 10);
}

// Works on a sorted copy; an even count averages the two middle values, so {1, 3, 4, 8} gives 3.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::uint64_t sizeMb = 256;
    int rounds = 1;
    // Flags are read with the argument after them; --rounds is raised to at least 1, and a
    // non-number makes stoull or stoi throw.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--size-mb")
            sizeMb = std::stoull(argv[i + 1]);
        if (std::string(argv[i]) == "--rounds")
            rounds = std::max(1, std::stoi(argv[i + 1]));
    }
    // The default of 256 gives 268,435,456 bytes.
    const std::uint64_t size = sizeMb * 1024 * 1024;

    LiveConnection live;
    if (!live.error().empty()) {
        std::cerr << "bench_file_transfer: " << live.error() << "\n";
        return 1;
    }
    // The directory name carries the process id, so two runs at once get separate directories.
    const fs::path work = fs::temp_directory_path() / ("brivane-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    fs::permissions(work, fs::perms::all); // the sshd account writes its copies here
    // The peak so far belongs to signing in (the password hash is memory-hard); start counting afresh.
    const pid_t serverPid = live.server().pid();
    // The resident size at rest, printed at the end as the baseline.
    const std::string before = memoryOf(serverPid, "VmRSS:");
    (void)takePeak(serverPid);
    const fs::path source = work / "source.bin";
    writeRandomFile(source, size);

    // The token goes to curl in a header file, never on a command line.
    const fs::path headers = work / "headers";
    {
        std::ofstream out(headers);
        out << "Authorization: Bearer " << live.token() << "\n";
    }
    // Only the owner may read or write the token file, even though `work` itself is opened to all.
    fs::permissions(headers, fs::perms::owner_read | fs::perms::owner_write);

    // Both service endpoints take the connection id and the remote path as URL-encoded query
    // parameters.
    const std::string base = live.server().apiUrl() + "/api/v1/ssh/file/";
    const std::string id = urlEncode(live.connectionId());
    const fs::path serviceRemote = work / "service-remote.bin";
    const fs::path serviceBack = work / "service-back.bin";
    const fs::path answer = work / "answer.json";

    const fs::path sftpRemote = work / "sftp-remote.bin";
    const fs::path sftpBack = work / "sftp-back.bin";
    const auto sftp = [&](const std::string &command) { return timedSftp(live, work, command); };
    // Connected once before the loop and reused in every round, so setting up its link is in no
    // timing.
    DirectFiles direct(live);
    const fs::path directRemote = work / "direct-remote.bin";
    const fs::path directBack = work / "direct-back.bin";

    // Each round moves the file all three ways, one right after the other, so a change in the machine's
    // load hits them alike; the ratios are taken within a round.
    const double mb = static_cast<double>(size) / (1024 * 1024);
    std::uint64_t uploadPeak = 0;
    std::uint64_t downloadPeak = 0;
    std::vector<double> upRatios, downRatios, directUpRatios, directDownRatios;
    std::printf("file size %.0f MiB; MiB/s per round (service = HTTP into brivane-server, then SFTP;\n"
                "direct = RemoteFiles in this process, no HTTP)\n",
                mb);
    for (int round = 1; round <= rounds; ++round) {
        // curl -f fails on an HTTP error status and -F sends the file as multipart form data; the
        // answer body goes to answer.json and must contain "0000".
        const double serviceUp =
            timedProgram({"curl", "-sS", "-f", "-o", answer.string(), "-H", "@" + headers.string(), "-F",
                   "file=@" + source.string() + ";type=application/octet-stream",
                   base + "upload?connectionId=" + id + "&path=" + urlEncode(serviceRemote.string())});
        if (serviceUp < 0 || readFile(answer).find("\"0000\"") == std::string::npos) {
            std::cerr << "service upload failed: " << readFile(answer) << "\n";
            return 1;
        }
        // Covers everything since the last reset, which includes this upload; the sftp and direct
        // transfers in between do not go through the server process.
        uploadPeak = std::max(uploadPeak, kilobytes(takePeak(serverPid)));
        const double sftpUp = sftp("put " + source.string() + " " + sftpRemote.string());
        const double directUp = direct.upload(source, directRemote);

        const double serviceDown =
            timedProgram({"curl", "-sS", "-f", "-o", serviceBack.string(), "-H", "@" + headers.string(),
                   base + "download?connectionId=" + id + "&path=" + urlEncode(serviceRemote.string())});
        // The download is compared byte for byte with the source before its time is used.
        if (serviceDown < 0 || !sameContent(source, serviceBack)) {
            std::cerr << "service download failed or differs\n";
            return 1;
        }
        downloadPeak = std::max(downloadPeak, kilobytes(takePeak(serverPid)));
        const double sftpDown = sftp("get " + sftpRemote.string() + " " + sftpBack.string());
        // sftp's upload result is checked only now, together with its download.
        if (sftpUp < 0 || sftpDown < 0 || !sameContent(source, sftpBack)) {
            std::cerr << "sftp transfer failed or differs\n";
            return 1;
        }
        const double directDown = direct.download(directRemote, directBack);
        if (directUp < 0 || directDown < 0 || !sameContent(source, directBack)) {
            std::cerr << "direct transfer failed or differs\n";
            return 1;
        }
        // Each ratio is sftp's time over the other path's time, which equals the other path's
        // throughput over sftp's: 2.0 s for sftp and 2.5 s for the service gives 0.80.
        upRatios.push_back(sftpUp / serviceUp);
        downRatios.push_back(sftpDown / serviceDown);
        directUpRatios.push_back(sftpUp / directUp);
        directDownRatios.push_back(sftpDown / directDown);
        // mb divided by seconds gives MiB/s for each path.
        std::printf("round %d  upload   service %7.1f  sftp %7.1f  direct %7.1f   service/sftp %.2f  "
                    "direct/sftp %.2f\n",
                    round, mb / serviceUp, mb / sftpUp, mb / directUp, upRatios.back(),
                    directUpRatios.back());
        std::printf("         download service %7.1f  sftp %7.1f  direct %7.1f   service/sftp %.2f  "
                    "direct/sftp %.2f\n",
                    mb / serviceDown, mb / sftpDown, mb / directDown, downRatios.back(),
                    directDownRatios.back());
        // Flushed every round so the progress shows even when stdout is a pipe.
        std::fflush(stdout);
    }
    std::printf("median of %d   upload   service/sftp %.2f  direct/sftp %.2f\n", rounds, median(upRatios),
                median(directUpRatios));
    std::printf("               download service/sftp %.2f  direct/sftp %.2f\n", median(downRatios),
                median(directDownRatios));
    std::printf("server memory  before %llu kB   peak during uploads %llu kB   during downloads %llu kB\n",
                static_cast<unsigned long long>(kilobytes(before)),
                static_cast<unsigned long long>(uploadPeak), static_cast<unsigned long long>(downloadPeak));
    // Cleanup errors are ignored; the exit status reflects only the transfers.
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 0;
}
