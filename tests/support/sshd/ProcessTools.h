#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace brivane::test {

// Runs a program (no shell) with `input` on its standard input; gives its exit code, or -1 when it could
// not run. Standard output and error are collected into `output` when given.
int runProgram(const std::vector<std::string> &argv, const std::string &input = {},
               std::string *output = nullptr);

// Starts a program in the background with standard output and error appended to `logFile`.
pid_t spawnProgram(const std::vector<std::string> &argv, const std::string &logFile);

// Every process below `root` (children, their children, …), from /proc.
std::vector<pid_t> descendantsOf(pid_t root);
// The processes whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent);
// Every process that runs as `uid`.
std::vector<pid_t> processesOfUser(uid_t uid);

// Sends `signal` to each process, then waits up to `waitMillis` for all of them to be gone.
void killAndWait(const std::vector<pid_t> &pids, int signal, int waitMillis);

} // namespace brivane::test
