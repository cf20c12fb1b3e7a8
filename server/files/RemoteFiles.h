#pragma once

#include "core/Expected.h"
#include "files/FileRecords.h"
#include "files/RemotePath.h"
#include "files/Streaming.h"
#include "ssh/SshLink.h"

#include <libssh/sftp.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace brivane::server::files {

class SftpChannel;
struct SudoCommand;

// Reads and changes files on the host of one live link: SFTP for the login user, `sudo -n` over an exec
// channel when `sudo` is asked for. Keep one per link: it holds the link's SFTP session.
//
// Each SFTP request runs on the link's thread as its own short task, so a long transfer never keeps the link
// from its other channels; the calls themselves wait, so they belong on a worker thread, never on an event
// loop or on the link's own thread.
class RemoteFiles
{
public:
    struct Options
    {
        // The command placed in front of a change made with superuser rights.
        std::string elevation = "sudo -n --";
        std::size_t transferChunkBytes = 256 * 1024;
    };

    static constexpr std::uint64_t defaultContentLimit = 1024 * 1024;

    explicit RemoteFiles(std::shared_ptr<ssh::SshLink> link);
    RemoteFiles(std::shared_ptr<ssh::SshLink> link, Options options);
    ~RemoteFiles();
    RemoteFiles(const RemoteFiles &) = delete;
    RemoteFiles &operator=(const RemoteFiles &) = delete;

    // The login user's home directory.
    Expected<RemotePath> home();
    // The directory's entries; the home directory when no path is given.
    Expected<DirectoryListing> tree(const std::optional<RemotePath> &path = std::nullopt);
    // The file's text, at most `limit` bytes of it (cut before an unfinished character).
    Expected<FileContent> content(const RemotePath &path, std::uint64_t limit = defaultContentLimit);
    // Text after the first `offset` UTF-16 code units, at most `limit` of them.
    Expected<ContentChunk> contentChunk(const RemotePath &path, std::uint64_t offset, std::uint64_t limit);

    // The size and modification time of the file (links followed); nothing when it does not exist.
    Expected<std::optional<FileFacts>> facts(const RemotePath &path);

    // A new empty file; fails when the path exists.
    Expected<void> createFile(const RemotePath &path, bool sudo = false);
    // Creates missing parents too; a directory that exists already is fine.
    Expected<void> createDirectory(const RemotePath &path, bool sudo = false);
    // Fails when `to` exists.
    Expected<void> rename(const RemotePath &from, const RemotePath &to, bool sudo = false);
    // A directory goes with everything below it. Symbolic links are removed, never followed.
    Expected<void> remove(const RemotePath &path, bool sudo = false);
    // Replaces the file's content (creating the file when missing), like upload.
    Expected<void> saveContent(const RemotePath &path, std::string content, bool sudo = false);

    // Writes the file from `source`, one chunk at a time; creates or replaces it, only once every byte came.
    // Through a symbolic link, the file it points to is replaced and the link stays.
    Expected<void> upload(const RemotePath &path, ChunkReader &source);
    // Gives `sink` the size, then the bytes, one chunk at a time.
    Expected<void> download(const RemotePath &path, ChunkWriter &sink);

private:
    class OpenFile;
    template<typename F> auto onLink(F &&fn) -> std::invoke_result_t<F &, sftp_session>;
    Expected<OpenFile> openFile(const RemotePath &path, int flags, mode_t mode);
    Expected<void> runElevated(const SudoCommand &command, const std::string &path);
    Expected<void> writeAll(OpenFile &file, const char *data, std::size_t size);
    Expected<RemotePath> writeTarget(const RemotePath &path);
    Expected<void> writeFrom(const RemotePath &path, ChunkReader &source);
    Expected<void> copyInto(OpenFile &file, ChunkReader &source);
    Expected<void> replaceWith(const RemotePath &staging, const RemotePath &target);
    Expected<std::size_t> readSome(OpenFile &file, char *buffer, std::size_t capacity);

    std::shared_ptr<ssh::SshLink> m_link;
    Options m_options;
    std::shared_ptr<SftpChannel> m_channel;
};

} // namespace brivane::server::files
