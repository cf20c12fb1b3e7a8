#include "files/SftpChannel.h"

#include "files/FileCodes.h"

namespace brivane::server::files {

SftpChannel::~SftpChannel()
{
    // Normally release() has freed the session already. When the link closed first, the last reference may
    // go while the link drops its pending tasks: still on its thread, with the session alive. Anywhere else
    // the session is gone with the link and must not be touched.
    if (m_sftp && m_link->onLinkThread())
        sftp_free(m_sftp);
}

Expected<sftp_session> SftpChannel::open(ssh_session session)
{
    if (m_sftp)
        return m_sftp;
    sftp_session sftp = sftp_new(session);
    if (!sftp)
        return failure(filecodes::Failed, std::string("Could not open SFTP: ") + ssh_get_error(session));
    if (sftp_init(sftp) != SSH_OK) {
        std::string reason = ssh_get_error(session);
        sftp_free(sftp);
        return failure(filecodes::Failed, "The host's SFTP service did not start: " + reason);
    }
    m_sftp = sftp;
    ++m_generation;
    if (m_watch == 0) {
        std::weak_ptr<SftpChannel> weak = weak_from_this();
        m_watch = m_link->addWatch(ssh::LinkWatch {
            [](ssh_session) { return true; },
            [weak] {
                if (auto self = weak.lock())
                    self->close();
            },
        });
    }
    return m_sftp;
}

void SftpChannel::dropIfBroken()
{
    if (m_sftp && (!ssh_channel_is_open(m_sftp->channel) || ssh_channel_is_eof(m_sftp->channel)))
        close();
}

void SftpChannel::close()
{
    if (m_sftp) {
        sftp_free(m_sftp);
        m_sftp = nullptr;
    }
}

void SftpChannel::release()
{
    auto self = shared_from_this();
    m_link->post([self](ssh_session) {
        self->close();
        if (self->m_watch != 0)
            self->m_link->removeWatch(self->m_watch);
        self->m_watch = 0;
    });
    // When the link has already ended, its watches ran and the session is gone with it.
}

Failure sftpStatusFailure(int status, const std::string &reason, const std::string &what,
                          const std::string &path)
{
    switch (status) {
    case SSH_FX_NO_SUCH_FILE:
    case SSH_FX_NO_SUCH_PATH:
        return failure(codes::NotFound, "No such file or directory: " + path);
    case SSH_FX_PERMISSION_DENIED:
    case SSH_FX_WRITE_PROTECT:
        return failure(filecodes::PermissionDenied, std::string(permissionDeniedText) + ": " + path);
    case SSH_FX_FILE_ALREADY_EXISTS:
        return failure(filecodes::AlreadyExists, "Already exists: " + path);
    default:
        break;
    }
    return failure(filecodes::Failed,
                   "Could not " + what + " " + path + (reason.empty() ? "" : " (" + reason + ")"));
}

Failure sftpFailure(sftp_session sftp, const std::string &what, const std::string &path)
{
    return sftpStatusFailure(sftp_get_error(sftp), ssh_get_error(sftp->session), what, path);
}

} // namespace brivane::server::files
