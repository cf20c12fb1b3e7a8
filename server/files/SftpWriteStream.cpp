/*
 * Streams a file to the remote host on an SFTP channel of its own, speaking SFTP version 3 through
 * the sftpwire helpers so that several writes can be outstanding at once. The caller's thread (the
 * worker) posts begin() to the link's thread and then blocks in start(), write() and finish(),
 * turning data into framed write requests and queuing them. The link's thread, woken by posted
 * tasks and driven by a watch, reads answers, sends queued requests and moves the stage from
 * Starting through Opening, Ready and Closing to Closed. Both sides share the stage, the queue and
 * the first failure under m_mutex and signal through m_changed; that failure ends every later
 * wait.
 */
#include "files/SftpWriteStream.h"

#include "files/FileCodes.h"
#include "files/SftpChannel.h"
#include "files/SftpWire.h"

#include <fcntl.h>
#include <libssh/sftp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace brivane::server::files {

namespace {

// Sent in INIT; the version in the host's answer is read past without a comparison.
constexpr std::uint32_t protocolVersion = 3;
constexpr std::size_t smallWriteBytes = 32 * 1024; // every server takes this much in one write
constexpr std::size_t largeWriteBytes = 128 * 1024; // well inside what OpenSSH's limits allow
// Open and close use fixed ids and writes count up from 3, so no write id equals either one.
constexpr std::uint32_t openId = 1;
constexpr std::uint32_t closeId = 2;
constexpr std::uint32_t firstWriteId = 3;
// A frame longer than this counts as malformed and fails the stream.
constexpr std::size_t largestAnswerBytes = 256 * 1024;
constexpr std::size_t receiveBytes = 16 * 1024;
// How often a waiting worker looks whether the link is still there.
constexpr std::chrono::seconds linkCheckInterval {1};

// Maps POSIX open flags onto SFTP v3 flags: O_WRONLY | O_CREAT | O_TRUNC becomes WRITE | CREAT |
// TRUNC, and flags with no SFTP match are dropped.
std::uint32_t sftpOpenFlags(int flags)
{
    std::uint32_t sftpFlags = 0;
    const int access = flags & O_ACCMODE;
    if (access == O_RDONLY || access == O_RDWR)
        sftpFlags |= SSH_FXF_READ;
    if (access == O_WRONLY || access == O_RDWR)
        sftpFlags |= SSH_FXF_WRITE;
    if (flags & O_CREAT)
        sftpFlags |= SSH_FXF_CREAT;
    if (flags & O_TRUNC)
        sftpFlags |= SSH_FXF_TRUNC;
    if (flags & O_EXCL)
        sftpFlags |= SSH_FXF_EXCL;
    if (flags & O_APPEND)
        sftpFlags |= SSH_FXF_APPEND;
    return sftpFlags;
}

Failure linkGone()
{
    return failure(filecodes::LinkUnavailable, "The SSH link closed during the transfer");
}

} // namespace

// Held by shared_ptr from the stream, from the posted begin task and from the link's watch, so it
// can outlive the stream while the link still runs it.
class SftpWriteStream::Conversation : public std::enable_shared_from_this<Conversation>
{
public:
    Conversation(std::shared_ptr<ssh::SshLink> link, std::string path, std::uint32_t openFlags, mode_t mode,
                 Options options)
        : m_link(std::move(link)), m_path(std::move(path)), m_openFlags(openFlags), m_mode(mode),
          m_options(options)
    {
        m_options.queuedBytes = std::max<std::size_t>(m_options.queuedBytes, 1);
        // With writesInFlight at zero sendWrites could never send, and the stream would stall.
        m_options.writesInFlight = std::max<std::size_t>(m_options.writesInFlight, 1);
    }

    // Worker side.
    Expected<void> start();
    Expected<void> write(std::string_view bytes);
    Expected<void> finish();
    void abandon();

private:
    // Starting until VERSION arrives, Opening until HANDLE, Ready while writing, Closing once
    // CLOSE is sent, Closed when the close is answered OK.
    enum class Stage { Starting, Opening, Ready, Closing, Closed };

    // Link thread.
    void begin(ssh_session session);
    // False once the channel is absent or has just been freed, true while the conversation still
    // needs it.
    bool onActivity();
    void onLinkClosed();
    void freeChannel();
    // Link thread, with m_mutex held.
    void pump();
    bool receive();
    void answer(const sftpwire::Message &message);
    void sendWrites();
    bool send(const std::string &message);

    // Either side, with m_mutex held: the first failure is the stream's.
    void fail(Failure why);
    // Worker side: waits until `done()` holds or the stream failed.
    template<typename Done> Expected<void> waitUntil(std::unique_lock<std::mutex> &lock, Done done);
    // The link's watch runs after every wake-up of its thread, so any task will do.
    bool wake()
    {
        // post fails when the link can no longer run tasks, which callers treat as the link being
        // gone.
        return m_link->post([](ssh_session) {});
    }

    std::shared_ptr<ssh::SshLink> m_link;
    const std::string m_path;
    const std::uint32_t m_openFlags;
    const mode_t m_mode;
    Options m_options;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex.
    Stage m_stage = Stage::Starting;
    std::optional<Failure> m_failure;
    std::deque<std::string> m_queue; // whole write requests, made on the worker's side
    // Framed bytes of the queued requests, not payload; lowered only as each request is sent.
    std::size_t m_queuedBytes = 0;
    // Set by finish(); pump sends CLOSE once this holds and every write is answered.
    bool m_ending = false;
    // Set by abandon(); a begin() that runs after it opens nothing.
    bool m_abandoned = false;
    // Set by the link's thread before the stage turns Ready; the worker reads them after.
    std::string m_handle;
    std::size_t m_writeBytes = smallWriteBytes;

    // Worker side only.
    std::uint64_t m_offset = 0;
    std::uint32_t m_nextWriteId = firstWriteId;

    // Link thread only.
    ssh_channel m_channel = nullptr;
    // Received bytes that do not yet form a whole frame; a partial frame waits here for the next
    // read.
    std::string m_incoming;
    // Writes sent whose STATUS has not come back.
    std::size_t m_inFlight = 0;
};

Expected<void> SftpWriteStream::Conversation::start()
{
    auto self = shared_from_this();
    if (!m_link->post([self](ssh_session session) { self->begin(session); }))
        return linkGone();
    std::unique_lock lock(m_mutex);
    // Returns once the HANDLE answer makes the stage Ready, or with the stream's failure.
    return waitUntil(lock, [this] { return m_stage == Stage::Ready; });
}

Expected<void> SftpWriteStream::Conversation::write(std::string_view bytes)
{
    // The requests are made here, so the link's thread only sends them. The handle and the size of a write
    // stay as they were once the stream opened.
    std::vector<std::string> requests;
    std::size_t requestBytes = 0;
    // Length 4, type 1, id 4, handle length 4, the handle, offset 8, data length 4.
    const std::size_t headerBytes = 4 + 1 + 4 + 4 + m_handle.size() + 8 + 4;
    for (std::size_t done = 0; done < bytes.size();) {
        // Example: 100 KiB with 32 KiB writes gives four requests of 32, 32, 32 and 4 KiB at
        // offsets 0, 32768, 65536 and 98304.
        const std::size_t count = std::min(m_writeBytes, bytes.size() - done);
        sftpwire::MessageBuilder message(SSH_FXP_WRITE, headerBytes + count);
        message.u32(m_nextWriteId++).text(m_handle).u64(m_offset).text(bytes.substr(done, count));
        requests.push_back(message.take());
        requestBytes += requests.back().size();
        m_offset += count;
        done += count;
    }
    // An empty write returns at once, without looking at the stream's state.
    if (requests.empty())
        return {};
    {
        std::unique_lock lock(m_mutex);
        auto room = waitUntil(lock, [&] {
            // An empty queue always takes the batch, so one write larger than queuedBytes still
            // goes through; otherwise the worker waits until sent requests make room.
            return m_queuedBytes == 0 || m_queuedBytes + requestBytes <= m_options.queuedBytes;
        });
        if (!room)
            return room;
        for (std::string &request : requests)
            m_queue.push_back(std::move(request));
        m_queuedBytes += requestBytes;
    }
    if (!wake()) {
        std::lock_guard lock(m_mutex);
        // The requests stay queued; fail keeps any earlier failure, and that first one is
        // returned.
        fail(linkGone());
        return *m_failure;
    }
    return {};
}

Expected<void> SftpWriteStream::Conversation::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    (void)wake(); // a closed link shows in the wait
    std::unique_lock lock(m_mutex);
    // pump sends CLOSE after the queue drains and every write is answered, and Closed comes with
    // the host's OK for it.
    return waitUntil(lock, [this] { return m_stage == Stage::Closed; });
}

void SftpWriteStream::Conversation::abandon()
{
    {
        std::lock_guard lock(m_mutex);
        // A finished stream has nothing left to cancel.
        if (m_stage == Stage::Closed)
            return;
        m_abandoned = true;
        // A set failure is what makes onActivity free the channel at its next run.
        fail(failure(filecodes::Cancelled, "The transfer was abandoned"));
    }
    (void)wake(); // the watch lets the channel go
}

template<typename Done>
Expected<void> SftpWriteStream::Conversation::waitUntil(std::unique_lock<std::mutex> &lock, Done done)
{
    // wait_for wakes at least once per linkCheckInterval, so a link that dies without a notify
    // still ends the wait within about a second.
    while (!m_failure && !done()) {
        if (m_changed.wait_for(lock, linkCheckInterval) == std::cv_status::timeout && !m_link->isAlive())
            fail(linkGone());
    }
    if (m_failure)
        return *m_failure;
    return {};
}

void SftpWriteStream::Conversation::fail(Failure why)
{
    // Later failures are dropped, but waiters are woken every time.
    if (!m_failure)
        m_failure = std::move(why);
    m_changed.notify_all();
}

void SftpWriteStream::Conversation::begin(ssh_session session)
{
    {
        std::lock_guard lock(m_mutex);
        // abandon() may have run before this task reached the link's thread.
        if (m_abandoned)
            return;
    }
    m_channel = ssh_channel_new(session);
    if (!m_channel || ssh_channel_open_session(m_channel) != SSH_OK ||
        ssh_channel_request_subsystem(m_channel, "sftp") != SSH_OK) {
        std::lock_guard lock(m_mutex);
        fail(failure(filecodes::Failed, std::string("Could not open SFTP: ") + ssh_get_error(session)));
        // freeChannel also copes with the null channel of a failed ssh_channel_new.
        freeChannel();
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // The lock is taken because send reports a failure through fail().
        if (!send(sftpwire::MessageBuilder(SSH_FXP_INIT).u32(protocolVersion).take())) {
            freeChannel();
            return;
        }
    }
    auto self = shared_from_this();
    // The watch holds self, so the conversation lives as long as the link keeps the watch.
    m_link->addWatch(ssh::LinkWatch {
        [self](ssh_session) { return self->onActivity(); },
        [self] { self->onLinkClosed(); },
    });
}

bool SftpWriteStream::Conversation::onActivity()
{
    if (!m_channel)
        return false;
    std::unique_lock lock(m_mutex);
    if (!m_failure)
        pump();
    // m_channel is touched only on the link's thread, so the lock is released before freeing it.
    if (m_failure || m_stage == Stage::Closed) {
        lock.unlock();
        freeChannel();
        return false;
    }
    return true;
}

void SftpWriteStream::Conversation::onLinkClosed()
{
    // onActivity then finds no channel and returns false.
    m_channel = nullptr; // freed with the session
    std::lock_guard lock(m_mutex);
    fail(linkGone());
}

void SftpWriteStream::Conversation::freeChannel()
{
    if (!m_channel)
        return;
    ssh_channel_close(m_channel);
    ssh_channel_free(m_channel);
    m_channel = nullptr;
}

void SftpWriteStream::Conversation::pump()
{
    // Answers are read first so that the stage and m_inFlight are current before anything is sent.
    if (!receive())
        return;
    if (m_stage == Stage::Ready)
        sendWrites();
    // Waiting for m_inFlight to reach 0 means a failed write's STATUS is seen before CLOSE goes
    // out.
    if (m_stage == Stage::Ready && m_ending && m_queue.empty() && m_inFlight == 0 && !m_failure) {
        // If send fails, the stage stays Ready and the failure it set ends the stream.
        if (send(sftpwire::MessageBuilder(SSH_FXP_CLOSE).u32(closeId).text(m_handle).take()))
            m_stage = Stage::Closing;
    }
}

bool SftpWriteStream::Conversation::receive()
{
    char buffer[receiveBytes];
    for (;;) {
        // Drains what the channel holds now; any count of zero or below other than SSH_ERROR ends
        // the drain.
        const int count = ssh_channel_read_nonblocking(m_channel, buffer, sizeof buffer, 0);
        if (count == SSH_ERROR) {
            fail(linkGone());
            return false;
        }
        if (count <= 0)
            break;
        m_incoming.append(buffer, static_cast<std::size_t>(count));
    }
    // Frames are cut from the start and the used prefix is erased once: with a 9-byte frame and 3
    // bytes of the next, from ends at 9 and those 3 bytes stay.
    std::size_t from = 0;
    bool malformed = false;
    // Answers after a failure are not acted on.
    while (!m_failure) {
        auto message = sftpwire::nextMessage(m_incoming, from, largestAnswerBytes, malformed);
        if (!message)
            break;
        answer(*message);
    }
    m_incoming.erase(0, from);
    if (malformed)
        fail(failure(filecodes::Failed, "The host's SFTP service sent a malformed answer for " + m_path));
    // An ending channel is expected only after the close was answered.
    if (!m_failure && m_stage != Stage::Closed &&
        (ssh_channel_is_eof(m_channel) || ssh_channel_is_closed(m_channel)))
        fail(failure(filecodes::LinkUnavailable, "The host's SFTP service ended during the transfer"));
    return !m_failure;
}

void SftpWriteStream::Conversation::answer(const sftpwire::Message &message)
{
    sftpwire::FieldReader fields(message.body);
    const auto unexpected = [&] {
        fail(failure(filecodes::Failed, "The host's SFTP service gave an unexpected answer for " + m_path));
    };
    switch (message.type) {
    case SSH_FXP_VERSION: {
        if (m_stage != Stage::Starting)
            return unexpected();
        (void)fields.u32();
        while (fields.ok() && !fields.atEnd()) {
            const std::string_view name = fields.text();
            (void)fields.text();
            if (fields.ok() && name == "limits@openssh.com")
                m_writeBytes = largeWriteBytes;
        }
        sftpwire::MessageBuilder open(SSH_FXP_OPEN, m_path.size() + 24);
        open.u32(openId).text(m_path).u32(m_openFlags);
        // With CREAT the attributes carry the mode as permissions; otherwise a flags word of 0
        // sends no attributes.
        if (m_openFlags & SSH_FXF_CREAT)
            open.u32(SSH_FILEXFER_ATTR_PERMISSIONS).u32(m_mode);
        else
            open.u32(0);
        if (send(open.take()))
            m_stage = Stage::Opening;
        return;
    }
    case SSH_FXP_HANDLE: {
        const std::uint32_t id = fields.u32();
        const std::string_view handle = fields.text();
        if (!fields.ok() || m_stage != Stage::Opening || id != openId)
            return unexpected();
        // Copies the handle out of m_incoming, whose bytes are erased after this frame is handled.
        m_handle = handle;
        m_stage = Stage::Ready;
        // Wakes the worker waiting in start().
        m_changed.notify_all();
        return;
    }
    case SSH_FXP_STATUS: {
        const std::uint32_t id = fields.u32();
        const std::uint32_t status = fields.u32();
        const std::string reason(fields.text());
        if (!fields.ok())
            return unexpected();
        if (m_stage == Stage::Opening && id == openId)
            return fail(sftpStatusFailure(static_cast<int>(status), reason, "open", m_path));
        if (m_stage == Stage::Closing && id == closeId) {
            if (status != SSH_FX_OK)
                return fail(sftpStatusFailure(static_cast<int>(status), reason, "finish writing", m_path));
            m_stage = Stage::Closed;
            m_changed.notify_all();
            return;
        }
        // Write answers are counted, not matched by id; a STATUS with no write outstanding is
        // unexpected.
        if (m_inFlight == 0)
            return unexpected();
        --m_inFlight;
        if (status != SSH_FX_OK)
            fail(sftpStatusFailure(static_cast<int>(status), reason, "write", m_path));
        return;
    }
    default:
        return unexpected();
    }
}

void SftpWriteStream::Conversation::sendWrites()
{
    bool sent = false;
    while (!m_queue.empty() && m_inFlight < m_options.writesInFlight) {
        // A request beyond the channel's window would wait for it on the link's thread; the window's growth
        // wakes the loop again. Only with nothing in flight (a window smaller than one request) it waits.
        std::string &message = m_queue.front();
        if (ssh_channel_window_size(m_channel) < message.size() && m_inFlight > 0)
            break;
        if (!send(message))
            return;
        ++m_inFlight;
        // Room is freed only as requests leave for the channel, and the notify below wakes a
        // writer waiting for it.
        m_queuedBytes -= message.size();
        m_queue.pop_front();
        sent = true;
    }
    if (sent)
        m_changed.notify_all();
}

bool SftpWriteStream::Conversation::send(const std::string &message)
{
    std::size_t written = 0;
    // Loops until every byte is written, since one call may take fewer.
    while (written < message.size()) {
        const int count = ssh_channel_write(m_channel, message.data() + written,
                                            static_cast<std::uint32_t>(message.size() - written));
        if (count < 0) {
            // The failure is recorded here, so callers only stop on false.
            fail(failure(filecodes::LinkUnavailable,
                         "The SFTP channel failed during the transfer of " + m_path));
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

Expected<std::unique_ptr<SftpWriteStream>> SftpWriteStream::open(std::shared_ptr<ssh::SshLink> link,
                                                                 const std::string &path, int flags,
                                                                 mode_t mode, Options options)
{
    auto conversation =
        std::make_shared<Conversation>(std::move(link), path, sftpOpenFlags(flags), mode, options);
    // The stream is made before start() so that, on failure, its destructor abandons the
    // conversation and the channel is let go.
    std::unique_ptr<SftpWriteStream> stream(new SftpWriteStream(conversation));
    if (auto started = conversation->start(); !started)
        return started.error();
    return stream;
}

SftpWriteStream::SftpWriteStream(std::shared_ptr<Conversation> conversation)
    : m_conversation(std::move(conversation))
{
}

SftpWriteStream::~SftpWriteStream()
{
    // After finish() reached Closed this does nothing; otherwise it cancels, and the link's thread
    // frees the channel.
    m_conversation->abandon();
}

Expected<void> SftpWriteStream::write(std::string_view bytes)
{
    return m_conversation->write(bytes);
}

Expected<void> SftpWriteStream::finish()
{
    return m_conversation->finish();
}

} // namespace brivane::server::files
