/*
 * Runs and supervises Linux processes for tests using fork, execv and /proc. runProgram waits for
 * a program and collects its output through pipes, while spawnProgram leaves one running with its
 * output appended to a log. A pid-to-parent map read from /proc yields descendants, children and
 * the processes of a user, and killAndWait signals pids and polls until they are gone.
 */
#include "sshd/ProcessTools.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <linux/close_range.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace brivane::test {

namespace {

// The pointers alias the strings in argv, which must stay alive until execv; the trailing null
// ends the list as execv needs.
std::vector<char *> argvPointers(const std::vector<std::string> &argv)
{
    std::vector<char *> pointers;
    for (const auto &arg : argv)
        pointers.push_back(const_cast<char *>(arg.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// The child must not keep the test's own sockets open (an SSH link to the sshd would then survive
// being closed on the test's side).
void closeInheritedDescriptors()
{
    // Closes descriptor 3 and up; standard input, output and error were set with dup2 before this
    // call, so they stay open.
    syscall(SYS_close_range, 3U, ~0U, 0U);
}

// A child that ends before reading its input must not kill the test with SIGPIPE; the signal is blocked on
// this thread only, so the process keeps its default disposition for the code under test.
void writeWithoutSigpipe(int fd, const std::string &text)
{
    if (text.empty())
        return;
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const bool broken = write(fd, text.data(), text.size()) < 0 && errno == EPIPE;
    if (broken) {
        const timespec noWait {0, 0};
        // The blocked SIGPIPE stays pending; taking it here with a zero timeout keeps it from
        // arriving once the old mask is restored.
        sigtimedwait(&pipeSignal, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

std::map<pid_t, pid_t> parentsOfAllProcesses()
{
    std::map<pid_t, pid_t> parents;
    DIR *proc = opendir("/proc");
    if (!proc)
        return parents;
    while (dirent *entry = readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // The command name in parentheses may hold spaces; the fields after its closing ')' do not.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        // close + 2 steps over ")" and the space after it; e.g. "42 (a b) S 1 ..." gives state S
        // and parent 1.
        std::istringstream fields(line.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        // Zombies are left out, so processes that ended but were not yet reaped are not listed.
        if (state != "Z")
            parents[static_cast<pid_t>(pid)] = parent;
    }
    closedir(proc);
    return parents;
}

bool isRunning(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto close = line.rfind(')');
    // An unreadable stat file means the process is gone; a zombie counts as not running.
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

} // namespace

int runProgram(const std::vector<std::string> &argv, const std::string &input, std::string *output)
{
    int inPipe[2];
    int outPipe[2];
    // O_CLOEXEC keeps these pipe ends out of other programs; dup2 in the child clears the flag on
    // the copies it makes.
    if (pipe2(inPipe, O_CLOEXEC) != 0)
        return -1;
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        close(inPipe[0]);
        close(inPipe[1]);
        return -1;
    }
    auto pointers = argvPointers(argv);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(inPipe[0], STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(outPipe[1], STDERR_FILENO);
        closeInheritedDescriptors();
        execv(pointers[0], pointers.data());
        // Reached only when execv fails; 127 is then what runProgram returns.
        _exit(127);
    }
    // The parent must close its copy of the write end, or the read loop below would never see end
    // of file.
    close(inPipe[0]);
    close(outPipe[1]);
    if (pid < 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        return -1;
    }
    writeWithoutSigpipe(inPipe[1], input);
    close(inPipe[1]);

    std::string collected;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(outPipe[0], buffer, sizeof buffer)) > 0)
        collected.append(buffer, static_cast<std::size_t>(count));
    close(outPipe[0]);
    if (output)
        *output = collected;

    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // A process ended by a signal gives -1, like a failure to run.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t spawnProgram(const std::vector<std::string> &argv, const std::string &logFile)
{
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0)
        return -1;
    auto pointers = argvPointers(argv);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // A test that crashes takes its sshd with it instead of leaving it running.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal would ever come, so the
        // child gives up.
        if (getppid() != parent)
            _exit(127);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        closeInheritedDescriptors();
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    // The caller owns the pid and must reap it; a failed fork returns -1.
    close(log);
    return pid;
}

std::vector<pid_t> descendantsOf(pid_t root)
{
    const auto parents = parentsOfAllProcesses();
    std::vector<pid_t> found;
    // Walks down from root through one /proc snapshot; root itself is not in the result, and
    // processes started after the snapshot are missed.
    std::vector<pid_t> frontier {root};
    while (!frontier.empty()) {
        const pid_t parent = frontier.back();
        frontier.pop_back();
        for (const auto &[pid, ppid] : parents) {
            if (ppid == parent) {
                found.push_back(pid);
                frontier.push_back(pid);
            }
        }
    }
    return found;
}

std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    for (const auto &[pid, ppid] : parentsOfAllProcesses()) {
        if (ppid == parent)
            children.push_back(pid);
    }
    return children;
}

std::vector<pid_t> processesOfUser(uid_t uid)
{
    std::vector<pid_t> found;
    for (const auto &[pid, parent] : parentsOfAllProcesses()) {
        struct stat info
        {
        };
        // The owner of /proc/<pid> is taken as the user the process runs as.
        if (stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0 && info.st_uid == uid)
            found.push_back(pid);
    }
    return found;
}

void killAndWait(const std::vector<pid_t> &pids, int signal, int waitMillis)
{
    for (pid_t pid : pids)
        kill(pid, signal);
    // One deadline covers all pids, so the whole wait lasts about waitMillis, not that much per
    // process.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMillis);
    for (pid_t pid : pids) {
        while (isRunning(pid) && std::chrono::steady_clock::now() < deadline) {
            waitpid(pid, nullptr, WNOHANG); // reaps it if it is our own child
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

} // namespace brivane::test
