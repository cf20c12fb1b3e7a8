/*
 * Runs external programs without a shell and times them. runProgram forks and execs, and
 * timedProgram wraps it in a steady-clock measurement. timedSftp feeds a single batch command to
 * OpenSSH's sftp through a file. writeRandomFile produces the test data from a fixed seed, and
 * sameContent compares two files with cmp -s.
 */
#include "TransferReference.h"

#include "LiveConnection.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>

namespace brivane::bench {

bool runProgram(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    // execvp needs a null-terminated argv; the pointers stay valid because `arguments` lives until
    // waitpid returns.
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    // In the child, exec replaces the process; if it fails, _exit(127) ends the child at once
    // without running stdio or atexit cleanup copied from the parent, and the parent sees a
    // non-zero status.
    if (pid == 0) {
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal is not WIFEXITED, so it counts as a failure just like a non-zero
    // exit.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double timedProgram(const std::vector<std::string> &arguments)
{
    const auto start = std::chrono::steady_clock::now();
    if (!runProgram(arguments))
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void writeRandomFile(const std::filesystem::path &path, std::uint64_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The fixed seed means a given size always yields the same bytes from one run to the next.
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(1 << 16);
    for (std::uint64_t written = 0; written < size;) {
        for (auto &word : block)
            word = random();
        // Each block is 65536 words, or 524288 bytes. A size of 1,048,676 writes two full blocks
        // and then 100 bytes of a third.
        const std::uint64_t bytes = std::min<std::uint64_t>(size - written, block.size() * 8);
        out.write(reinterpret_cast<const char *>(block.data()), static_cast<std::streamsize>(bytes));
        written += bytes;
    }
}

bool sameContent(const std::filesystem::path &a, const std::filesystem::path &b)
{
    return runProgram({"cmp", "-s", a.string(), b.string()});
}

double timedSftp(const LiveConnection &live, const std::filesystem::path &work, const std::string &command)
{
    const std::filesystem::path batch = work / "batch";
    std::ofstream(batch, std::ios::trunc) << command << "\n";
    // Host-key checking and known-hosts writes are off, and BatchMode stops any prompt, so sftp
    // fails instead of waiting; -q and LogLevel=ERROR keep its output quiet.
    return timedProgram({"sftp", "-q", "-b", batch.string(), "-i", live.keyFile(), "-P",
                         std::to_string(live.sshd().port()), "-o", "StrictHostKeyChecking=no", "-o",
                         "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes", "-o", "LogLevel=ERROR",
                         live.sshd().username() + "@127.0.0.1"});
}

} // namespace brivane::bench
