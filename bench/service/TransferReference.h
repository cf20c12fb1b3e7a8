#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace brivane::bench {

class LiveConnection;

// What the transfer benchmarks measure against: a file of reproducible random bytes, OpenSSH's sftp on the
// same sshd, and a byte-for-byte comparison of what came back.

// Runs the program without a shell; true when it exited 0.
bool runProgram(const std::vector<std::string> &arguments);

// Seconds the program took, or a negative number when it failed.
double timedProgram(const std::vector<std::string> &arguments);

void writeRandomFile(const std::filesystem::path &path, std::uint64_t size);

bool sameContent(const std::filesystem::path &a, const std::filesystem::path &b);

// Seconds one sftp batch command ("put A B", "get A B") took against the connection's sshd, with a batch
// file in `work`; negative when it failed.
double timedSftp(const LiveConnection &live, const std::filesystem::path &work, const std::string &command);

} // namespace brivane::bench
