#include "files/RemoteFiles.h"

#include "core/Random.h"
#include "files/FileCodes.h"
#include "files/SftpChannel.h"
#include "files/SftpWriteStream.h"
#include "files/SudoCommands.h"
#include "files/Utf8Text.h"

#include <fcntl.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace brivane::server::files {

namespace {

constexpr std::size_t sftpPieceBytes = 32 * 1024; // one SFTP read or write request
// Reads kept on the way while a chunk is handed on, so the host never waits for the next request.
constexpr std::size_t readsInFlight = 16;
constexpr std::size_t largeWriteBytes = 128 * 1024; // well inside what OpenSSH's limits allow
constexpr std::size_t binaryProbeBytes = 8 * 1024;
constexpr mode_t newFileMode = 0644;
// Nobody else can open a staging file while it fills; it takes its final mode once complete.
constexpr mode_t stagingFileMode = 0600;
// Leaves room for the rest of a staging name within the usual 255-byte limit of a file name.
constexpr std::size_t longestNameInStagingName = 200;
constexpr mode_t newDirectoryMode = 0755;
// Deleting a large tree takes a while; a command cut off half way would leave it half deleted.
constexpr std::chrono::minutes elevatedCommandTimeout {10};

Failure linkFailure(const ssh::SshError &error)
{
    return failure(filecodes::LinkUnavailable, error.message);
}

struct AttributesDeleter
{
    void operator()(sftp_attributes attributes) const { sftp_attributes_free(attributes); }
};
using Attributes = std::unique_ptr<sftp_attributes_struct, AttributesDeleter>;

bool isDirectory(const Attributes &attributes)
{
    return attributes->type == SSH_FILEXFER_TYPE_DIRECTORY;
}

// The status of `path` (following links unless `lstat`); nothing when it does not exist; a failure when the
// host would not tell.
Expected<Attributes> statOf(sftp_session sftp, const std::string &path, bool lstat, bool &exists)
{
    Attributes attributes(lstat ? sftp_lstat(sftp, path.c_str()) : sftp_stat(sftp, path.c_str()));
    exists = attributes != nullptr;
    if (attributes)
        return attributes;
    const int error = sftp_get_error(sftp);
    if (error == SSH_FX_NO_SUCH_FILE || error == SSH_FX_NO_SUCH_PATH)
        return Attributes();
    return sftpFailure(sftp, "read the status of", path);
}

std::optional<std::uint64_t> modifiedAtOf(const Attributes &attributes)
{
    if (!(attributes->flags & SSH_FILEXFER_ATTR_ACMODTIME))
        return std::nullopt;
    return std::uint64_t(attributes->mtime) * 1000;
}

// The whole of a string, as an upload's source.
class StringReader : public ChunkReader
{
public:
    explicit StringReader(const std::string &text) : m_text(text) { }
    Expected<std::size_t> read(char *buffer, std::size_t capacity) override
    {
        const std::size_t count = std::min(capacity, m_text.size() - m_position);
        std::copy_n(m_text.data() + m_position, count, buffer);
        m_position += count;
        return count;
    }

private:
    const std::string &m_text;
    std::size_t m_position = 0;
};

// Reads until `buffer` is full or the source ended: how much it holds.
Expected<std::size_t> readFull(ChunkReader &source, std::vector<char> &buffer)
{
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        auto count = source.read(buffer.data() + filled, buffer.size() - filled);
        if (!count)
            return count.error();
        if (*count == 0)
            break;
        filled += std::min(*count, buffer.size() - filled);
    }
    return filled;
}

} // namespace

class RemoteFiles::OpenFile
{
public:
    // A read request on the way: libssh keeps its answer until it is collected.
    struct PendingRead
    {
        std::uint64_t offset;
        std::uint32_t size;
        std::uint32_t id;
    };

    OpenFile(RemoteFiles &owner, sftp_file file, std::uint64_t generation, std::string path)
        : m_owner(&owner), m_file(file), m_generation(generation), m_path(std::move(path))
    {
    }
    OpenFile(OpenFile &&other) noexcept
        : m_owner(other.m_owner), m_file(std::exchange(other.m_file, nullptr)),
          m_generation(other.m_generation), m_path(std::move(other.m_path)), m_reads(std::move(other.m_reads))
    {
    }
    OpenFile &operator=(OpenFile &&other) noexcept
    {
        if (this != &other) {
            (void)close();
            m_owner = other.m_owner;
            m_file = std::exchange(other.m_file, nullptr);
            m_generation = other.m_generation;
            m_path = std::move(other.m_path);
            m_reads = std::move(other.m_reads);
        }
        return *this;
    }
    ~OpenFile() { (void)close(); }

    const std::string &path() const { return m_path; }
    // Link thread: the reads on the way, oldest first.
    std::deque<PendingRead> &reads() { return m_reads; }

    // Link thread: collects and drops every answer on the way (reading past a gap, or before closing).
    static void dropReads(sftp_file handle, std::deque<PendingRead> &reads)
    {
        std::vector<char> scratch;
        for (const PendingRead &read : reads) {
            scratch.resize(std::max<std::size_t>(scratch.size(), read.size));
            // Once libssh has seen the end of the file it collects no further answer; a seek makes it.
            sftp_seek64(handle, sftp_tell64(handle));
            (void)sftp_async_read(handle, scratch.data(), read.size, read.id);
        }
        reads.clear();
    }

    // The file's size in bytes; 0 when the server does not say.
    Expected<std::uint64_t> size()
    {
        return use([](sftp_file handle) -> Expected<std::uint64_t> {
            Attributes attributes(sftp_fstat(handle));
            return attributes && (attributes->flags & SSH_FILEXFER_ATTR_SIZE) ? attributes->size : 0;
        });
    }

    // Runs `fn(sftp_file)` on the link's thread, unless the SFTP session it was opened on has ended.
    template<typename F> auto use(F &&fn) -> std::invoke_result_t<F &, sftp_file>
    {
        return m_owner->onLink([&](sftp_session) -> std::invoke_result_t<F &, sftp_file> {
            if (!m_file || !m_owner->m_channel->current(m_generation))
                return failure(filecodes::LinkUnavailable, "The SFTP session ended during the transfer");
            return fn(m_file);
        });
    }

    Expected<void> close()
    {
        if (!m_file)
            return {};
        auto result = m_owner->m_link->call([this](ssh_session) -> Expected<void> {
            sftp_file file = std::exchange(m_file, nullptr);
            if (!m_owner->m_channel->current(m_generation)) {
                m_reads.clear();
                return failure(filecodes::LinkUnavailable, "The SFTP session ended during the transfer");
            }
            dropReads(file, m_reads);
            if (sftp_close(file) != SSH_NO_ERROR)
                return sftpFailure(m_owner->m_channel->session(), "finish writing", m_path);
            return {};
        });
        m_file = nullptr; // dropped with its session when the link has ended
        m_reads.clear();
        if (!result)
            return linkFailure(result.error());
        return *result;
    }

private:
    RemoteFiles *m_owner;
    sftp_file m_file;
    std::uint64_t m_generation;
    std::string m_path;
    std::deque<PendingRead> m_reads;
};

RemoteFiles::RemoteFiles(std::shared_ptr<ssh::SshLink> link) : RemoteFiles(std::move(link), Options {})
{
}

RemoteFiles::RemoteFiles(std::shared_ptr<ssh::SshLink> link, Options options)
    : m_link(std::move(link)), m_options(std::move(options)), m_channel(std::make_shared<SftpChannel>(m_link))
{
    m_options.transferChunkBytes = std::max<std::size_t>(m_options.transferChunkBytes, 1);
}

RemoteFiles::~RemoteFiles()
{
    m_channel->release();
}

template<typename F> auto RemoteFiles::onLink(F &&fn) -> std::invoke_result_t<F &, sftp_session>
{
    using R = std::invoke_result_t<F &, sftp_session>;
    auto result = m_link->call([&](ssh_session session) -> R {
        m_channel->dropIfBroken(); // its end may have arrived since the last request
        auto sftp = m_channel->open(session);
        if (!sftp)
            return sftp.error();
        R outcome = fn(*sftp);
        m_channel->dropIfBroken();
        return outcome;
    });
    if (!result)
        return linkFailure(result.error());
    return std::move(*result);
}

Expected<RemotePath> RemoteFiles::home()
{
    return onLink([](sftp_session sftp) -> Expected<RemotePath> {
        char *text = sftp_canonicalize_path(sftp, ".");
        if (!text)
            return sftpFailure(sftp, "find the home directory", ".");
        std::string home = text;
        ssh_string_free_char(text);
        return RemotePath::parse(home);
    });
}

Expected<DirectoryListing> RemoteFiles::tree(const std::optional<RemotePath> &path)
{
    auto homePath = home();
    if (!homePath)
        return homePath.error();
    const RemotePath current = path.value_or(*homePath);

    return onLink([&](sftp_session sftp) -> Expected<DirectoryListing> {
        bool exists = false;
        auto attributes = statOf(sftp, current.text(), false, exists);
        if (!attributes)
            return attributes.error();
        if (!exists)
            return failure(codes::NotFound, "No such file or directory: " + current.text());
        if (!isDirectory(*attributes))
            return failure(filecodes::NotADirectory, "Not a directory: " + current.text());

        sftp_dir dir = sftp_opendir(sftp, current.text().c_str());
        if (!dir)
            return sftpFailure(sftp, "list", current.text());
        DirectoryListing listing;
        listing.homePath = homePath->text();
        listing.currentPath = current.text();
        while (Attributes entry {sftp_readdir(sftp, dir)}) {
            const std::string name = entry->name ? entry->name : "";
            auto entryPath = current.child(name);
            if (!entryPath)
                continue; // "." and ".."
            RemoteEntry item {name, entryPath->text(), isDirectory(entry), std::nullopt};
            if (entry->type == SSH_FILEXFER_TYPE_SYMLINK) {
                bool targetExists = false;
                auto target = statOf(sftp, item.path, false, targetExists);
                if (target && targetExists) {
                    entry = std::move(*target);
                    item.directory = isDirectory(entry);
                }
            }
            if (!item.directory && (entry->flags & SSH_FILEXFER_ATTR_SIZE))
                item.size = entry->size;
            item.modifiedAt = modifiedAtOf(entry);
            listing.items.push_back(std::move(item));
        }
        const bool complete = sftp_dir_eof(dir);
        sftp_closedir(dir);
        if (!complete)
            return sftpFailure(sftp, "list", current.text());
        std::stable_sort(listing.items.begin(), listing.items.end(), [](const auto &a, const auto &b) {
            if (a.directory != b.directory)
                return a.directory;
            return a.name < b.name;
        });
        return listing;
    });
}

Expected<RemoteFiles::OpenFile> RemoteFiles::openFile(const RemotePath &path, int flags, mode_t mode)
{
    return onLink([&](sftp_session sftp) -> Expected<OpenFile> {
        if (flags == O_RDONLY) {
            bool exists = false;
            auto attributes = statOf(sftp, path.text(), false, exists);
            if (!attributes)
                return attributes.error();
            if (exists && isDirectory(*attributes))
                return failure(filecodes::IsADirectory, "Is a directory: " + path.text());
        }
        sftp_file file = sftp_open(sftp, path.text().c_str(), flags, mode);
        if (!file)
            return sftpFailure(sftp, "open", path.text());
        return OpenFile(*this, file, m_channel->generation(), path.text());
    });
}

Expected<std::size_t> RemoteFiles::readSome(OpenFile &file, char *buffer, std::size_t capacity)
{
    return file.use([&](sftp_file handle) -> Expected<std::size_t> {
        // Requests stay on the way between calls: while one chunk is handed on, the host already answers
        // the next ones. Answers are collected in the order asked.
        auto &reads = file.reads();
        const auto piece = static_cast<std::uint32_t>(std::min(sftpPieceBytes, capacity));
        if (!reads.empty() && reads.front().size > capacity) {
            // Asked for a larger buffer before: ask again in pieces that fit this one.
            const std::uint64_t from = reads.front().offset;
            OpenFile::dropReads(handle, reads);
            sftp_seek64(handle, from);
        }
        const auto topUp = [&] {
            while (reads.size() < readsInFlight) {
                const std::uint64_t offset = sftp_tell64(handle);
                const int id = sftp_async_read_begin(handle, piece);
                if (id < 0)
                    return;
                reads.push_back(OpenFile::PendingRead {offset, piece, static_cast<std::uint32_t>(id)});
            }
        };
        topUp();
        if (reads.empty())
            return sftpFailure(m_channel->session(), "read", file.path());

        std::size_t filled = 0;
        while (!reads.empty() && capacity - filled >= reads.front().size) {
            const OpenFile::PendingRead read = reads.front();
            reads.pop_front();
            const int count = sftp_async_read(handle, buffer + filled, read.size, read.id);
            if (count < 0) {
                Failure why = sftpFailure(m_channel->session(), "read", file.path());
                OpenFile::dropReads(handle, reads);
                return why;
            }
            filled += static_cast<std::size_t>(count);
            if (static_cast<std::uint32_t>(count) < read.size) {
                // The end of the file, or a short answer: what was asked beyond it is asked again from here.
                OpenFile::dropReads(handle, reads);
                sftp_seek64(handle, read.offset + static_cast<std::uint64_t>(count));
                break;
            }
            topUp();
        }
        return filled;
    });
}

Expected<void> RemoteFiles::writeAll(OpenFile &file, const char *data, std::size_t size)
{
    return file.use([&](sftp_file handle) -> Expected<void> {
        // Each write waits for its answer, so the size of a write bounds upload speed. Every server takes
        // 32 KiB; one that publishes its limits (OpenSSH) takes far more.
        const std::size_t piece = sftp_extension_supported(m_channel->session(), "limits@openssh.com", "1")
            ? largeWriteBytes
            : sftpPieceBytes;
        std::size_t written = 0;
        while (written < size) {
            const ssize_t count = sftp_write(handle, data + written, std::min(piece, size - written));
            if (count <= 0)
                return sftpFailure(m_channel->session(), "write", file.path());
            written += static_cast<std::size_t>(count);
        }
        return {};
    });
}

Expected<std::optional<FileFacts>> RemoteFiles::facts(const RemotePath &path)
{
    return onLink([&](sftp_session sftp) -> Expected<std::optional<FileFacts>> {
        bool exists = false;
        auto attributes = statOf(sftp, path.text(), false, exists);
        if (!attributes)
            return attributes.error();
        if (!exists)
            return std::optional<FileFacts>();
        const Attributes &found = *attributes;
        return std::optional<FileFacts>(
            FileFacts {(found->flags & SSH_FILEXFER_ATTR_SIZE) ? found->size : 0, modifiedAtOf(found)});
    });
}

Expected<FileContent> RemoteFiles::content(const RemotePath &path, std::uint64_t limit)
{
    auto before = facts(path);
    auto file = openFile(path, O_RDONLY, 0);
    if (!file)
        return file.error();
    auto size = file->size();
    if (!size)
        return size.error();

    // One byte past the limit tells whether more follows.
    std::string bytes;
    std::vector<char> buffer(m_options.transferChunkBytes);
    bool more = false;
    for (;;) {
        auto count = readSome(*file, buffer.data(), buffer.size());
        if (!count)
            return count.error();
        if (*count == 0)
            break;
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(*count, limit + 1 - bytes.size()));
        bytes.append(buffer.data(), wanted);
        if (bytes.size() > limit) {
            more = true;
            bytes.resize(limit);
            break;
        }
    }

    FileContent result;
    if (before && *before)
        result.modifiedAt = (*before)->modifiedAt;
    result.truncated = more;
    // The status may not tell the truth (files under /proc say 0): what was read counts where it says more.
    result.size = more ? std::max<std::uint64_t>(*size, limit + 1) : bytes.size();
    const std::string_view probe = std::string_view(bytes).substr(0, binaryProbeBytes);
    result.binary = looksBinary(probe, more || bytes.size() > probe.size());
    if (!result.binary)
        result.content = decodedText(bytes, more, &result.notUtf8);
    return result;
}

Expected<ContentChunk> RemoteFiles::contentChunk(const RemotePath &path, std::uint64_t offset,
                                                 std::uint64_t limit)
{
    if (limit == 0)
        return failure(codes::InvalidArgument, "The limit must be at least 1");
    auto file = openFile(path, O_RDONLY, 0);
    if (!file)
        return file.error();
    TextChunkCollector collector(offset, limit);
    std::vector<char> buffer(m_options.transferChunkBytes);
    for (;;) {
        auto count = readSome(*file, buffer.data(), buffer.size());
        if (!count)
            return count.error();
        if (*count == 0) {
            collector.finish();
            break;
        }
        if (!collector.feed(std::string_view(buffer.data(), *count)))
            break;
    }
    if (collector.offsetInsideCharacter())
        return failure(codes::InvalidArgument, "The offset falls inside a character");
    return ContentChunk {collector.text(), collector.truncated(), collector.replaced()};
}

Expected<void> RemoteFiles::runElevated(const SudoCommand &command, const std::string &path)
{
    ssh::ExecOptions options;
    options.standardInput = command.standardInput;
    options.maxOutputBytes = 64 * 1024;
    options.timeout = elevatedCommandTimeout;
    auto result = m_link->exec(command.command, options);
    if (!result)
        return linkFailure(result.error());
    return sudoOutcome(*result, path);
}

Expected<void> RemoteFiles::createFile(const RemotePath &path, bool sudo)
{
    if (sudo)
        return runElevated(sudocommands::createFile(m_options.elevation, path), path.text());
    auto file = onLink([&](sftp_session sftp) -> Expected<void> {
        sftp_file handle = sftp_open(sftp, path.text().c_str(), O_WRONLY | O_CREAT | O_EXCL, newFileMode);
        if (handle) {
            sftp_close(handle);
            return {};
        }
        Failure why = sftpFailure(sftp, "create", path.text());
        bool exists = false;
        if (why.code == filecodes::Failed && statOf(sftp, path.text(), true, exists) && exists)
            return failure(filecodes::AlreadyExists, "Already exists: " + path.text());
        return why;
    });
    return file;
}

Expected<void> RemoteFiles::createDirectory(const RemotePath &path, bool sudo)
{
    if (sudo)
        return runElevated(sudocommands::createDirectory(m_options.elevation, path), path.text());

    // Every level from the top: each one that is missing is made, each one that exists must be a directory.
    std::vector<RemotePath> levels;
    for (RemotePath level = path; !level.isRoot(); level = level.parent())
        levels.push_back(level);
    std::reverse(levels.begin(), levels.end());
    for (const RemotePath &level : levels) {
        auto made = onLink([&](sftp_session sftp) -> Expected<void> {
            bool exists = false;
            auto attributes = statOf(sftp, level.text(), false, exists);
            if (!attributes)
                return attributes.error();
            if (!exists) {
                if (sftp_mkdir(sftp, level.text().c_str(), newDirectoryMode) == SSH_OK)
                    return {};
                Failure why = sftpFailure(sftp, "create", level.text());
                // Someone else may have made it meanwhile (parallel requests of one folder upload).
                attributes = statOf(sftp, level.text(), false, exists);
                if (!attributes || !exists)
                    return why;
            }
            if (!isDirectory(*attributes))
                return failure(filecodes::NotADirectory, "Not a directory: " + level.text());
            return {};
        });
        if (!made)
            return made;
    }
    return {};
}

Expected<void> RemoteFiles::rename(const RemotePath &from, const RemotePath &to, bool sudo)
{
    if (from.isRoot())
        return failure(codes::InvalidArgument, "The root directory cannot be renamed");
    if (sudo) {
        auto renamed = runElevated(sudocommands::rename(m_options.elevation, from, to), from.text());
        if (!renamed && renamed.error().code == filecodes::AlreadyExists)
            return failure(filecodes::AlreadyExists, "Already exists: " + to.text());
        return renamed;
    }
    return onLink([&](sftp_session sftp) -> Expected<void> {
        bool exists = false;
        auto target = statOf(sftp, to.text(), true, exists);
        if (!target)
            return target.error();
        if (exists)
            return failure(filecodes::AlreadyExists, "Already exists: " + to.text());
        if (sftp_rename(sftp, from.text().c_str(), to.text().c_str()) != SSH_OK)
            return sftpFailure(sftp, "rename", from.text());
        return {};
    });
}

Expected<void> RemoteFiles::remove(const RemotePath &path, bool sudo)
{
    if (path.isRoot())
        return failure(codes::InvalidArgument, "The root directory cannot be deleted");
    if (sudo)
        return runElevated(sudocommands::remove(m_options.elevation, path), path.text());

    // Depth first, one SFTP request per task; a directory goes once everything below it has gone. Links are
    // read with lstat, so a link to a directory is removed as a link and never entered.
    struct Pending
    {
        RemotePath path;
        bool listed = false;
    };
    auto top = onLink([&](sftp_session sftp) -> Expected<bool> {
        bool exists = false;
        auto attributes = statOf(sftp, path.text(), true, exists);
        if (!attributes)
            return attributes.error();
        if (!exists)
            return failure(codes::NotFound, "No such file or directory: " + path.text());
        if (isDirectory(*attributes))
            return true;
        if (sftp_unlink(sftp, path.text().c_str()) != SSH_OK)
            return sftpFailure(sftp, "delete", path.text());
        return false;
    });
    if (!top)
        return top.error();
    if (!*top)
        return {};

    std::vector<Pending> pending {{path, false}};
    while (!pending.empty()) {
        if (pending.back().listed) {
            const RemotePath directory = pending.back().path;
            pending.pop_back();
            auto removed = onLink([&](sftp_session sftp) -> Expected<void> {
                if (sftp_rmdir(sftp, directory.text().c_str()) != SSH_OK)
                    return sftpFailure(sftp, "delete", directory.text());
                return {};
            });
            if (!removed)
                return removed;
            continue;
        }
        pending.back().listed = true;
        const RemotePath directory = pending.back().path;
        // The entry was a directory when its parent was listed. Should it have been swapped for a link since,
        // it goes as the link: listing it would follow the link and delete what it points to.
        auto stillDirectory = onLink([&](sftp_session sftp) -> Expected<bool> {
            bool exists = false;
            auto attributes = statOf(sftp, directory.text(), true, exists);
            if (!attributes)
                return attributes.error();
            if (!exists || isDirectory(*attributes))
                return exists;
            if (sftp_unlink(sftp, directory.text().c_str()) != SSH_OK)
                return sftpFailure(sftp, "delete", directory.text());
            return false;
        });
        if (!stillDirectory)
            return stillDirectory.error();
        if (!*stillDirectory) {
            pending.pop_back();
            continue;
        }
        struct Child
        {
            RemotePath path;
            bool directory;
        };
        auto children = onLink([&](sftp_session sftp) -> Expected<std::vector<Child>> {
            sftp_dir dir = sftp_opendir(sftp, directory.text().c_str());
            if (!dir)
                return sftpFailure(sftp, "list", directory.text());
            std::vector<Child> found;
            while (Attributes entry {sftp_readdir(sftp, dir)}) {
                auto child = directory.child(entry->name ? entry->name : "");
                if (child)
                    found.push_back(Child {*child, isDirectory(entry)});
            }
            const bool complete = sftp_dir_eof(dir);
            sftp_closedir(dir);
            if (!complete)
                return sftpFailure(sftp, "list", directory.text());
            return found;
        });
        if (!children)
            return children.error();
        for (const Child &child : *children) {
            if (child.directory) {
                pending.push_back(Pending {child.path, false});
                continue;
            }
            auto removed = onLink([&](sftp_session sftp) -> Expected<void> {
                if (sftp_unlink(sftp, child.path.text().c_str()) != SSH_OK)
                    return sftpFailure(sftp, "delete", child.path.text());
                return {};
            });
            if (!removed)
                return removed;
        }
    }
    return {};
}

Expected<void> RemoteFiles::saveContent(const RemotePath &path, std::string content, bool sudo)
{
    if (sudo)
        return runElevated(sudocommands::saveContent(m_options.elevation, path, std::move(content)),
                           path.text());
    StringReader source(content);
    return upload(path, source);
}

Expected<void> RemoteFiles::upload(const RemotePath &path, ChunkReader &source)
{
    if (path.isRoot())
        return failure(filecodes::IsADirectory, "Is a directory: /");
    // A link is written through: the file it points to gets the content, and the link stays.
    auto target = writeTarget(path);
    if (!target)
        return target.error();
    // The bytes go to a hidden file beside the target, which takes the target's place only once all of
    // them arrived: an upload cut off half way neither leaves a half file nor costs an existing file its
    // content. Where no file can be made beside it (a directory we may not write), the target is written
    // in place.
    const std::string name = target->name();
    auto staging =
        target->parent().child("." + (name.size() <= longestNameInStagingName ? name + "." : std::string()) +
                               "upload-" + randomUrlSafeToken(6));
    if (!staging)
        return staging.error();
    auto file = openFile(*staging, O_WRONLY | O_CREAT | O_EXCL, stagingFileMode);
    if (!file && file.error().code == filecodes::PermissionDenied)
        return writeFrom(*target, source);
    if (!file)
        return file.error();
    auto written = copyInto(*file, source);
    if (written)
        written = file->close();
    if (written)
        written = replaceWith(*staging, *target);
    if (!written) {
        (void)file->close();
        (void)onLink([&](sftp_session sftp) -> Expected<void> {
            sftp_unlink(sftp, staging->text().c_str());
            return {};
        });
    }
    return written;
}

Expected<RemotePath> RemoteFiles::writeTarget(const RemotePath &path)
{
    return onLink([&](sftp_session sftp) -> Expected<RemotePath> {
        bool exists = false;
        auto attributes = statOf(sftp, path.text(), true, exists);
        if (!attributes)
            return attributes.error();
        if (!exists || (*attributes)->type != SSH_FILEXFER_TYPE_SYMLINK)
            return path;
        // The host resolves every link on the way; the last step may lead to a file not made yet.
        char *resolved = sftp_canonicalize_path(sftp, path.text().c_str());
        if (!resolved)
            return sftpFailure(sftp, "follow the link", path.text());
        auto target = RemotePath::parse(resolved);
        ssh_string_free_char(resolved);
        return target;
    });
}

Expected<void> RemoteFiles::writeFrom(const RemotePath &path, ChunkReader &source)
{
    auto file = openFile(path, O_WRONLY | O_CREAT | O_TRUNC, newFileMode);
    if (!file)
        return file.error();
    if (auto written = copyInto(*file, source); !written)
        return written;
    return file->close();
}

Expected<void> RemoteFiles::copyInto(OpenFile &file, ChunkReader &source)
{
    std::vector<char> buffer(m_options.transferChunkBytes);
    auto count = readFull(source, buffer);
    if (!count)
        return count.error();
    // A file that fits in one chunk takes a write or two on the link's SFTP session.
    if (*count < buffer.size())
        return writeAll(file, buffer.data(), *count);

    // A larger one streams over an SFTP channel of its own, many writes in flight: one that waits for each
    // answer moves a chunk per round trip at best.
    if (auto closed = file.close(); !closed)
        return closed;
    auto stream = SftpWriteStream::open(m_link, file.path(), O_WRONLY, 0);
    if (!stream)
        return stream.error();
    while (*count > 0) {
        if (auto written = (*stream)->write(std::string_view(buffer.data(), *count)); !written)
            return written;
        count = readFull(source, buffer);
        if (!count)
            return count.error();
    }
    return (*stream)->finish();
}

Expected<void> RemoteFiles::replaceWith(const RemotePath &staging, const RemotePath &target)
{
    return onLink([&](sftp_session sftp) -> Expected<void> {
        bool exists = false;
        auto current = statOf(sftp, target.text(), false, exists);
        if (!current)
            return current.error();
        if (exists && isDirectory(*current))
            return failure(filecodes::IsADirectory, "Is a directory: " + target.text());
        const mode_t mode = exists && ((*current)->flags & SSH_FILEXFER_ATTR_PERMISSIONS)
            ? (*current)->permissions & 07777
            : newFileMode;
        if (sftp_chmod(sftp, staging.text().c_str(), mode) != SSH_OK)
            return sftpFailure(sftp, "set the mode of", target.text());
        // Replaces the target in one step where the server offers POSIX rename (OpenSSH does); a server
        // that only knows the plain rename refuses an existing target, which then goes first.
        if (sftp_rename(sftp, staging.text().c_str(), target.text().c_str()) == SSH_OK)
            return {};
        if (!exists)
            return sftpFailure(sftp, "write", target.text());
        if (sftp_unlink(sftp, target.text().c_str()) != SSH_OK)
            return sftpFailure(sftp, "replace", target.text());
        if (sftp_rename(sftp, staging.text().c_str(), target.text().c_str()) != SSH_OK)
            return sftpFailure(sftp, "write", target.text());
        return {};
    });
}

Expected<void> RemoteFiles::download(const RemotePath &path, ChunkWriter &sink)
{
    auto file = openFile(path, O_RDONLY, 0);
    if (!file)
        return file.error();
    auto size = file->size();
    if (!size)
        return size.error();
    if (auto begun = sink.begin(*size); !begun)
        return begun;
    std::vector<char> buffer(m_options.transferChunkBytes);
    for (;;) {
        auto count = readSome(*file, buffer.data(), buffer.size());
        if (!count)
            return count.error();
        if (*count == 0)
            break;
        if (auto written = sink.write(std::string_view(buffer.data(), *count)); !written)
            return written;
    }
    return file->close();
}

} // namespace brivane::server::files
