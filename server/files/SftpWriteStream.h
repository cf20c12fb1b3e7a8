#pragma once

#include "core/Expected.h"
#include "ssh/SshLink.h"

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace brivane::server::files {

// Writes one file over an SFTP conversation of its own: a channel of its own on the link, where each write
// goes out without waiting for the answers to the ones before it. (libssh's sftp_write waits for every
// answer, which holds an upload to one round trip per write.) The host answers every write on its own;
// any refusal ends the whole stream with that failure.
//
// The channel is driven on the link's thread without blocking it; the calls below are for one worker
// thread, and wait: open() for the host's answer, write() while the bytes not yet sent fill the queue,
// finish() for every answer. Memory is bounded by the queue and the channel's window, whatever the size of
// the file.
class SftpWriteStream
{
public:
    struct Options
    {
        // Bytes handed over by write() and not yet sent; write() waits beyond this.
        std::size_t queuedBytes = 2 * 1024 * 1024;
        // Writes sent whose answer has not arrived yet.
        std::size_t writesInFlight = 64;
    };

    // Opens `path` with open(2) `flags` (O_WRONLY, O_CREAT, O_EXCL, O_TRUNC); `mode` for a file it creates.
    static Expected<std::unique_ptr<SftpWriteStream>> open(std::shared_ptr<ssh::SshLink> link,
                                                           const std::string &path, int flags, mode_t mode,
                                                           Options options);
    static Expected<std::unique_ptr<SftpWriteStream>> open(std::shared_ptr<ssh::SshLink> link,
                                                           const std::string &path, int flags, mode_t mode)
    {
        return open(std::move(link), path, flags, mode, Options {});
    }

    // A stream not finished is abandoned: its channel closes, and writes still on the way may or may not
    // have landed.
    ~SftpWriteStream();
    SftpWriteStream(const SftpWriteStream &) = delete;
    SftpWriteStream &operator=(const SftpWriteStream &) = delete;

    // The bytes follow the ones written before. Returns once they are queued; a failure of any earlier
    // write (or of the link) is returned here and by every later call.
    Expected<void> write(std::string_view bytes);
    // Waits until every write was answered, then closes the file; its outcome is the stream's.
    Expected<void> finish();

    class Conversation;

private:
    explicit SftpWriteStream(std::shared_ptr<Conversation> conversation);

    std::shared_ptr<Conversation> m_conversation;
};

} // namespace brivane::server::files
