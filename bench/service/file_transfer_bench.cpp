// Upload and download of one large file through brivane-server (HTTP → SFTP on the server's link) and,
// in the same run, straight through OpenSSH's sftp against the same sshd. Prints both throughputs and
// their ratio.
//
//     bench_file_transfer [--size-mb 256]
#include "LiveConnection.h"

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
using brivane::server::testing::urlEncode;

namespace {

// Runs the program without a shell; true when it exited 0.
bool run(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Seconds the program took, or a negative number when it failed.
double timed(const std::vector<std::string> &arguments)
{
    const auto start = std::chrono::steady_clock::now();
    if (!run(arguments))
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void writeRandomFile(const fs::path &path, std::uint64_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(1 << 16);
    for (std::uint64_t written = 0; written < size;) {
        for (auto &word : block)
            word = random();
        const std::uint64_t bytes = std::min<std::uint64_t>(size - written, block.size() * 8);
        out.write(reinterpret_cast<const char *>(block.data()), static_cast<std::streamsize>(bytes));
        written += bytes;
    }
}

bool sameContent(const fs::path &a, const fs::path &b)
{
    return run({"cmp", "-s", a.string(), b.string()});
}

std::string memoryOf(pid_t pid, const std::string &key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0)
            return line.substr(key.size());
    }
    return "?";
}

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

int main(int argc, char **argv)
{
    std::uint64_t sizeMb = 256;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--size-mb")
            sizeMb = std::stoull(argv[i + 1]);
    }
    const std::uint64_t size = sizeMb * 1024 * 1024;

    LiveConnection live;
    if (!live.error().empty()) {
        std::cerr << "bench_file_transfer: " << live.error() << "\n";
        return 1;
    }
    const fs::path work = fs::temp_directory_path() / ("brivane-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    fs::permissions(work, fs::perms::all); // the sshd account writes its copies here
    // The peak so far belongs to signing in (the password hash is memory-hard); start counting afresh.
    const std::string before = memoryOf(live.server().pid(), "VmRSS:");
    std::ofstream("/proc/" + std::to_string(live.server().pid()) + "/clear_refs") << "5";
    const fs::path source = work / "source.bin";
    writeRandomFile(source, size);

    // The token goes to curl in a header file, never on a command line.
    const fs::path headers = work / "headers";
    {
        std::ofstream out(headers);
        out << "Authorization: Bearer " << live.token() << "\n";
    }
    fs::permissions(headers, fs::perms::owner_read | fs::perms::owner_write);

    const std::string base = live.server().apiUrl() + "/api/v1/ssh/file/";
    const std::string id = urlEncode(live.connectionId());
    const fs::path serviceRemote = work / "service-remote.bin";
    const fs::path serviceBack = work / "service-back.bin";
    const fs::path answer = work / "answer.json";

    const double serviceUp =
        timed({"curl", "-sS", "-f", "-o", answer.string(), "-H", "@" + headers.string(), "-F",
               "file=@" + source.string() + ";type=application/octet-stream",
               base + "upload?connectionId=" + id + "&path=" + urlEncode(serviceRemote.string())});
    if (serviceUp < 0 || readFile(answer).find("\"0000\"") == std::string::npos) {
        std::cerr << "service upload failed: " << readFile(answer) << "\n";
        return 1;
    }
    const double serviceDown =
        timed({"curl", "-sS", "-f", "-o", serviceBack.string(), "-H", "@" + headers.string(),
               base + "download?connectionId=" + id + "&path=" + urlEncode(serviceRemote.string())});
    if (serviceDown < 0 || !sameContent(source, serviceBack)) {
        std::cerr << "service download failed or differs\n";
        return 1;
    }

    const fs::path sftpRemote = work / "sftp-remote.bin";
    const fs::path sftpBack = work / "sftp-back.bin";
    const auto sftp = [&](const std::string &command) {
        const fs::path batch = work / "batch";
        std::ofstream(batch, std::ios::trunc) << command << "\n";
        return timed({"sftp", "-q", "-b", batch.string(), "-i", live.keyFile(), "-P",
                      std::to_string(live.sshd().port()), "-o", "StrictHostKeyChecking=no", "-o",
                      "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes", "-o", "LogLevel=ERROR",
                      live.sshd().username() + "@127.0.0.1"});
    };
    const double sftpUp = sftp("put " + source.string() + " " + sftpRemote.string());
    const double sftpDown = sftp("get " + sftpRemote.string() + " " + sftpBack.string());
    if (sftpUp < 0 || sftpDown < 0 || !sameContent(source, sftpBack)) {
        std::cerr << "sftp transfer failed or differs\n";
        return 1;
    }

    const double mb = static_cast<double>(size) / (1024 * 1024);
    std::printf("server memory            before %s   peak during the transfers %s\n", before.c_str(),
                memoryOf(live.server().pid(), "VmHWM:").c_str());
    std::printf("file size                %8.0f MiB\n", mb);
    std::printf("upload   service %8.1f MiB/s   sftp %8.1f MiB/s   service/sftp %.2f\n", mb / serviceUp,
                mb / sftpUp, sftpUp / serviceUp);
    std::printf("download service %8.1f MiB/s   sftp %8.1f MiB/s   service/sftp %.2f\n", mb / serviceDown,
                mb / sftpDown, sftpDown / serviceDown);
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 0;
}
