#pragma once

#include "core/Expected.h"
#include "ssh/SshLink.h"

#include <libssh/sftp.h>

#include <cstdint>
#include <memory>
#include <string>

namespace brivane::server::files {

// The SFTP session of one link: opened on first use, kept for later operations, and freed on the link's
// thread (when the owner lets it go, or just before the link frees its channels when the link ends).
// Everything but the constructor and release() runs on the link's thread.
class SftpChannel : public std::enable_shared_from_this<SftpChannel>
{
public:
    explicit SftpChannel(std::shared_ptr<ssh::SshLink> link) : m_link(std::move(link)) { }
    ~SftpChannel();
    SftpChannel(const SftpChannel &) = delete;
    SftpChannel &operator=(const SftpChannel &) = delete;

    Expected<sftp_session> open(ssh_session session);
    // Drops a session whose channel has ended, so the next operation opens a fresh one.
    void dropIfBroken();
    // Counts the sessions opened so far: a file handle belongs to the session of its generation.
    std::uint64_t generation() const { return m_generation; }
    bool current(std::uint64_t generation) const { return m_sftp && generation == m_generation; }
    sftp_session session() const { return m_sftp; }

    // Any thread: frees the session on the link's thread.
    void release();

private:
    void close();

    std::shared_ptr<ssh::SshLink> m_link;
    sftp_session m_sftp = nullptr;
    std::uint64_t m_generation = 0;
    ssh::WatchId m_watch = 0;
};

// A failure for an SFTP request on `path` that did not succeed.
Failure sftpFailure(sftp_session sftp, const std::string &what, const std::string &path);
// The same for an SFTP status code and the host's reason.
Failure sftpStatusFailure(int status, const std::string &reason, const std::string &what,
                          const std::string &path);

} // namespace brivane::server::files
