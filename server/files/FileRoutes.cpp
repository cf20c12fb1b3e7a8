/*
 * Registers the /api/v1/ssh/file/ routes and turns each request into work on the caller's live SSH
 * link. A handler first checks its query parameters, and its body if it has one, on the calling
 * thread. It then resolves the caller's owned live link and submits a job to a WorkerPool under
 * the caller's user id. Short operations go to the operations pool with Overflow::Wait; uploads
 * and downloads go to the transfers pool with Overflow::Refuse. The job gets the link's
 * RemoteFiles, does the work and answers through the Responder or the StreamExchange. Changes that
 * reach the host pass through audited, which records each outcome before building the answer.
 */
#include "files/FileRoutes.h"

#include "connections/PoolAdmission.h"
#include "connections/RouteSupport.h"
#include "connections/SshFailure.h"
#include "core/Log.h"
#include "files/FileCodes.h"
#include "files/MultipartReader.h"
#include "http/Envelope.h"
#include "http/JsonBody.h"
#include "http/UrlCoding.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace brivane::server::files {

namespace {

// 16 MiB is both the body limit of save-content and the largest content string a save accepts.
constexpr std::size_t MaxSavedBytes = 16 * 1024 * 1024;
// Routes that take their input from the query string get a 16 KiB limit.
constexpr RouteOptions NoBody {16 * 1024};
constexpr RouteOptions SaveBody {MaxSavedBytes};
// Uploads are streamed to the host as they arrive, so the limit is a sanity bound, not a memory one.
constexpr RouteOptions UploadBody {std::size_t {64} * 1024 * 1024 * 1024};
// The chunk size used when the client leaves out limit.
constexpr std::uint64_t DefaultChunkUnits = 262144;
// A chunk is held whole before it is answered.
constexpr std::uint64_t MaxChunkUnits = 4 * 1024 * 1024;

// The refusal passed to admissionFailure for when the pool itself cannot take the job.
Failure busy()
{
    return failure(sshcodes::Busy, "The server is busy with other file operations; try again in a moment");
}

// The first failure among parameters read one after the other.
template<typename... T> std::optional<Failure> firstFailure(const Expected<T> &...values)
{
    std::optional<Failure> found;
    ((found = found || values ? found : std::optional<Failure>(values.error())), ...);
    return found;
}

// An absent or empty parameter fails with InvalidArgument. A parse failure keeps RemotePath's code
// and puts the parameter name in front, e.g. "newPath: …".
Expected<RemotePath> pathParameter(const HttpRequest &request, std::string_view name)
{
    const auto text = request.query(name);
    if (!text || text->empty())
        return failure(codes::InvalidArgument, std::string(name) + ": an absolute remote path is required");
    auto path = RemotePath::parse(*text);
    if (!path)
        return failure(path.error().code, std::string(name) + ": " + path.error().message);
    return path;
}

Expected<bool> sudoParameter(const HttpRequest &request)
{
    // An absent, empty or "false" value means false, and only the exact text "true" means true;
    // "1" or "TRUE" fail.
    const auto text = request.query("sudo");
    if (!text || text->empty() || *text == "false")
        return false;
    if (*text == "true")
        return true;
    return failure(codes::InvalidArgument, "sudo: must be \"true\" or \"false\"");
}

// Declared ahead because optionalCount, defined first, calls it.
Expected<std::uint64_t> countParameter(const HttpRequest &request, std::string_view name,
                                       std::uint64_t fallback);

// A whole number that may be left out.
Expected<std::optional<std::uint64_t>> optionalCount(const HttpRequest &request, std::string_view name)
{
    const auto text = request.query(name);
    // An absent value stays distinct from 0. With text present, the fallback passed below is never
    // used.
    if (!text || text->empty())
        return std::optional<std::uint64_t>();
    auto value = countParameter(request, name, 0);
    if (!value)
        return value.error();
    return std::optional<std::uint64_t>(*value);
}

Expected<std::uint64_t> countParameter(const HttpRequest &request, std::string_view name,
                                       std::uint64_t fallback)
{
    const auto text = request.query(name);
    if (!text || text->empty())
        return fallback;
    std::uint64_t value = 0;
    const char *end = text->data() + text->size();
    // from_chars takes plain decimal digits only, and the whole text must be used, so "12abc",
    // "-1", "+5" and " 5" fail. A value past the uint64 range fails as out of range.
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc() || stop != end)
        return failure(codes::InvalidArgument, std::string(name) + ": must be a whole number");
    return value;
}

// The caller's connection and its live link, copied out of the request for a worker thread.
struct LinkTarget
{
    // Pairs the caller's user id with the connection record's id.
    ssh::LinkKey key;
    // The job holds its own reference, so the link object stays alive while the job runs.
    std::shared_ptr<ssh::SshLink> link;
    std::string clientAddress;
};

Expected<LinkTarget> linkTarget(const FileServices &services, const HttpRequest &request,
                                const Caller &caller)
{
    // The failure from ownedLiveLink is passed on unchanged, so no worker is taken for a missing
    // or foreign connection.
    auto owned = ownedLiveLink(services.records, services.links, request, caller.userId);
    if (!owned)
        return owned.error();
    return LinkTarget {{caller.userId, owned->record.id}, std::move(owned->link), request.clientAddress};
}

// Records a change and gives its answer. `what` names the change and its paths, never any content.
HttpResponse audited(const FileServices &services, const LinkTarget &target, const char *action,
                     std::string what, bool sudo, const Expected<void> &outcome)
{
    // Example audit text: "delete /tmp/a with sudo: Permission denied". A success answers with
    // null data.
    if (sudo)
        what += " with sudo";
    if (!outcome)
        what += ": " + outcome.error().message;
    services.auditLog.record({action, outcome ? audit::Success : audit::Failed, target.key.userId,
                              target.key.connectionId, target.clientAddress, std::move(what)});
    return outcome ? envelopeOk(nullptr) : failureResponse(outcome.error());
}

nlohmann::json listingJson(const DirectoryListing &listing)
{
    nlohmann::json items = nlohmann::json::array();
    for (const RemoteEntry &entry : listing.items) {
        items.push_back({{"name", entry.name},
                         {"path", entry.path},
                         {"directory", entry.directory},
                         {"size", entry.size ? nlohmann::json(*entry.size) : nlohmann::json(nullptr)}});
        if (entry.modifiedAt)
            items.back()["modifiedAt"] = *entry.modifiedAt;
    }
    return {{"rootPath", listing.rootPath},
            {"homePath", listing.homePath},
            {"currentPath", listing.currentPath},
            {"items", std::move(items)}};
}

using Operation = std::function<HttpResponse(RemoteFiles &, const LinkTarget &)>;

// Checks the connection and its link here, then runs `operation` on a file worker with the link's
// RemoteFiles.
void runOperation(const FileServices &services, const HttpRequest &request, const Caller &caller,
                  const Responder &respond, Operation operation)
{
    // The connection is checked on the calling thread, so a missing link is answered without using
    // a worker.
    auto target = linkTarget(services, request, caller);
    if (!target) {
        respond(failureResponse(target.error()));
        return;
    }
    // Short operations beyond the user's share wait their turn: a folder upload asks for all its folders at
    // once.
    WorkerPool &pool = services.work.operations();
    // The job captures services and the target by value, so it depends on nothing from the request
    // after submit returns.
    const auto admission =
        pool.submit(caller.userId, WorkerPool::Overflow::Wait,
                    [services, target = std::move(*target), operation = std::move(operation),
                     respond = answeringLeavesShare(respond)] {
                        // The job asks for the RemoteFiles of this link on the worker thread.
                        auto files = services.work.remoteFiles().forLink(target.key, target.link);
                        respond(operation(*files, target));
                    });
    // A refused job never runs, because WorkerPool runs a task only when the answer is Accepted or
    // Waiting. The refusal is therefore answered here, and in every other case the job answers.
    if (auto refused =
            admissionFailure(admission, WorkerPool::Overflow::Wait, pool, "file operations", busy()))
        respond(failureResponse(*refused));
}

void tree(const FileServices &services, const HttpRequest &request, const Caller &caller, Responder respond)
{
    std::optional<RemotePath> path;
    // A path is passed through pathParameter only when it is given, since pathParameter rejects an
    // empty one. Without it, tree is called with no path.
    if (const auto text = request.query("path"); text && !text->empty()) {
        auto parsed = pathParameter(request, "path");
        if (!parsed) {
            respond(failureResponse(parsed.error()));
            return;
        }
        path = *parsed;
    }
    runOperation(services, request, caller, respond, [path](RemoteFiles &files, const LinkTarget &) {
        auto listing = files.tree(path);
        return listing ? envelopeOk(listingJson(*listing)) : failureResponse(listing.error());
    });
}

void content(const FileServices &services, const HttpRequest &request, const Caller &caller,
             Responder respond)
{
    auto path = pathParameter(request, "path");
    if (!path) {
        respond(failureResponse(path.error()));
        return;
    }
    // The parsed path is copied into the job; size and modifiedAt go out with the content so that
    // a later save can send them back as expectedSize and expectedModifiedAt.
    runOperation(services, request, caller, respond, [path = *path](RemoteFiles &files, const LinkTarget &) {
        auto read = files.content(path);
        if (!read)
            return failureResponse(read.error());
        return envelopeOk({{"content", read->content},
                           {"binary", read->binary},
                           {"truncated", read->truncated},
                           {"notUtf8", read->notUtf8},
                           {"size", read->size},
                           {"modifiedAt", read->modifiedAt ? nlohmann::json(*read->modifiedAt) : nlohmann::json(nullptr)}});
    });
}

void contentChunk(const FileServices &services, const HttpRequest &request, const Caller &caller,
                  Responder respond)
{
    auto path = pathParameter(request, "path");
    auto offset = countParameter(request, "offset", 0);
    auto limit = countParameter(request, "limit", DefaultChunkUnits);
    // All three parameters are read first, and the first failure in the order path, offset, limit
    // is reported.
    if (auto problem = firstFailure(path, offset, limit)) {
        respond(failureResponse(*problem));
        return;
    }
    // A smaller chunk than asked for is fine: `truncated` tells the client to ask again.
    const std::uint64_t units = std::min(*limit, MaxChunkUnits);
    runOperation(services, request, caller, respond,
                 [path = *path, offset = *offset, units](RemoteFiles &files, const LinkTarget &) {
                     auto chunk = files.contentChunk(path, offset, units);
                     if (!chunk)
                         return failureResponse(chunk.error());
                     return envelopeOk({{"content", chunk->content},
                                        {"truncated", chunk->truncated},
                                        {"notUtf8", chunk->notUtf8}});
                 });
}

// create-file, create-directory and delete: one path and the sudo flag.
template<auto Change>
void changePath(const FileServices &services, const HttpRequest &request, const Caller &caller,
                Responder respond, const char *action, const char *verb)
{
    auto path = pathParameter(request, "path");
    auto sudo = sudoParameter(request);
    if (auto problem = firstFailure(path, sudo)) {
        respond(failureResponse(*problem));
        return;
    }
    runOperation(
        services, request, caller, respond,
        [services, action, verb, path = *path, sudo = *sudo](RemoteFiles &files, const LinkTarget &target) {
            // Change is a RemoteFiles member taking the path and the sudo flag and giving
            // Expected<void>, called through .*. The audit text is verb and path, e.g. "create
            // directory /srv/app".
            return audited(services, target, action, std::string(verb) + " " + path.text(), sudo,
                           (files.*Change)(path, sudo));
        });
}

void renamePath(const FileServices &services, const HttpRequest &request, const Caller &caller,
                Responder respond)
{
    auto from = pathParameter(request, "oldPath");
    auto to = pathParameter(request, "newPath");
    auto sudo = sudoParameter(request);
    // Both paths must parse before the link is looked up; the audit text reads "rename /a to /b".
    if (auto problem = firstFailure(from, to, sudo)) {
        respond(failureResponse(*problem));
        return;
    }
    runOperation(
        services, request, caller, respond,
        [services, from = *from, to = *to, sudo = *sudo](RemoteFiles &files, const LinkTarget &target) {
            return audited(services, target, audit::FileRename, "rename " + from.text() + " to " + to.text(),
                           sudo, files.rename(from, to, sudo));
        });
}

void saveContent(const FileServices &services, const HttpRequest &request, const Caller &caller,
                 Responder respond)
{
    auto path = pathParameter(request, "path");
    auto sudo = sudoParameter(request);
    // With both, the save is refused when the file is no longer what the client read.
    auto expectedSize = optionalCount(request, "expectedSize");
    auto expectedModifiedAt = optionalCount(request, "expectedModifiedAt");
    if (auto problem = firstFailure(path, sudo, expectedSize, expectedModifiedAt)) {
        respond(failureResponse(*problem));
        return;
    }
    // The body is parsed only after the query parameters pass.
    auto body = JsonBody::parse(request.body);
    if (!body) {
        respond(failureResponse(body.error()));
        return;
    }
    // Empty content is allowed, so a save can empty a file. If the field is missing or too long,
    // the problem is reported by body->failure() afterwards.
    std::string text = body->requiredString("content", MaxSavedBytes, JsonBody::Empty::Allowed);
    if (auto problem = body->failure()) {
        respond(failureResponse(*problem));
        return;
    }
    runOperation(services, request, caller, respond,
                 [services, path = *path, sudo = *sudo, text = std::move(text), expectedSize = *expectedSize,
                  expectedModifiedAt = *expectedModifiedAt](RemoteFiles &files, const LinkTarget &target) mutable {
                     // The check runs only when both values are given; one alone is ignored.
                     if (expectedSize && expectedModifiedAt) {
                         auto now = files.facts(path);
                         if (!now)
                             return failureResponse(now.error());
                         // When the file does not exist the save goes ahead. A size that differs
                         // fails, and so does a modification time that differs when the host
                         // reports one; with no time reported, only size counts. Example: expected
                         // 120 bytes, host has 121, so FILE_CHANGED is answered before any change
                         // and without an audit record.
                         if (*now && ((*now)->size != *expectedSize ||
                                      ((*now)->modifiedAt && *(*now)->modifiedAt != *expectedModifiedAt)))
                             return failureResponse(failure(filecodes::ChangedOnHost,
                                                            "The file changed on the host since it was read"));
                     }
                     // The audit text is built while text still holds the content, because the
                     // next line moves it away.
                     const std::string what =
                         "save " + path.text() + " (" + std::to_string(text.size()) + " bytes)";
                     const Expected<void> saved = files.saveContent(path, std::move(text), sudo);
                     HttpResponse answer = audited(services, target, audit::FileSave, what, sudo, saved);
                     // A failed save answers with the failure that audited recorded.
                     if (!saved)
                         return answer;
                     // What the next save of this file will expect.
                     auto after = files.facts(path);
                     // When the facts cannot be read, or the file is gone, the answer stays the
                     // audited success with null data; the audit record exists either way.
                     if (!after || !*after)
                         return answer;
                     return envelopeOk({{"size", (*after)->size},
                                        {"modifiedAt", (*after)->modifiedAt ? nlohmann::json(*(*after)->modifiedAt)
                                                                            : nlohmann::json(nullptr)}});
                 });
}

// A download's answer when it fails before its first byte: an envelope, under an error status, so that no
// client takes it for the file.
HttpResponse downloadFailure(const Failure &why)
{
    // A code already mapped by httpStatusForCode to something other than 200 keeps
    // failureResponse's answer. Otherwise: NotFound gives 404, permission 403, a directory
    // mismatch 400, an unavailable link, a missing connection or busy 503, and anything else 502.
    // Example: FILE_IS_A_DIRECTORY gives 400.
    if (httpStatusForCode(why.code) != 200)
        return failureResponse(why);
    int status = 502;
    if (why.code == codes::NotFound)
        status = 404;
    else if (why.code == filecodes::PermissionDenied)
        status = 403;
    else if (why.code == filecodes::IsADirectory || why.code == filecodes::NotADirectory)
        status = 400;
    else if (why.code == sshcodes::NotConnected || why.code == filecodes::LinkUnavailable ||
             why.code == sshcodes::Busy)
        status = 503;
    return envelopeError(status, why.code, why.message);
}

// Sends a download as the answer's body: exactly the size announced at the start.
class ExchangeSink : public ChunkWriter
{
public:
    ExchangeSink(StreamExchange &exchange, std::string fileName)
        : m_exchange(exchange), m_fileName(std::move(fileName))
    {
    }

    Expected<void> begin(std::uint64_t size) override
    {
        // started is set before beginBody, so a failed beginBody still counts as started: download
        // then sends no error envelope, and begun stays false so endBody is skipped.
        m_started = true;
        m_remaining = size;
        HttpResponse head;
        head.contentType = "application/octet-stream";
        // The file name is percent-encoded as UTF-8 in filename*.
        head.withHeader("Content-Disposition", "attachment; filename*=UTF-8''" + percentEncode(m_fileName));
        head.withHeader("Cache-Control", "no-store");
        auto begun = m_exchange.beginBody(std::move(head), size);
        m_begun = begun.ok();
        return begun;
    }

    Expected<void> write(std::string_view bytes) override
    {
        const bool grew = bytes.size() > m_remaining;
        // Bytes past the announced size are dropped. Example: announced 100, 60 sent, a chunk of
        // 50 sends 40, leaves remaining 0 and then fails with "grew".
        bytes = bytes.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), m_remaining)));
        m_remaining -= bytes.size();
        if (!bytes.empty()) {
            // A write failure on the exchange is returned before the growth check.
            if (auto written = m_exchange.writeBody(bytes); !written)
                return written;
        }
        if (grew) // the answer is complete at the size it announced
            return failure(filecodes::Failed, "The file grew during the download");
        return {};
    }

    bool started() const { return m_started; }
    bool begun() const { return m_begun; }

private:
    StreamExchange &m_exchange;
    std::string m_fileName;
    std::uint64_t m_remaining = 0;
    bool m_started = false;
    bool m_begun = false;
};

// An upload's request body as it arrives.
class ExchangeBody : public ChunkReader
{
public:
    explicit ExchangeBody(StreamExchange &exchange) : m_exchange(exchange) { }
    Expected<std::size_t> read(char *buffer, std::size_t capacity) override
    {
        // Reads go straight to the exchange; PacedReader and MultipartReader sit on top of it.
        return m_exchange.readBody(buffer, capacity);
    }

private:
    StreamExchange &m_exchange;
};

void download(const FileServices &services, const HttpRequest &request, const Caller &caller,
              std::shared_ptr<StreamExchange> exchange)
{
    auto path = pathParameter(request, "path");
    if (!path) {
        // Failures before any byte go through downloadFailure, so each one carries an error
        // status.
        exchange->respond(downloadFailure(path.error()));
        return;
    }
    auto target = linkTarget(services, request, caller);
    if (!target) {
        exchange->respond(downloadFailure(target.error()));
        return;
    }
    // Transfers use Overflow::Refuse: a transfer beyond the user's share is refused at once
    // instead of queued.
    WorkerPool &pool = services.work.transfers();
    const auto admission =
        pool.submit(caller.userId, WorkerPool::Overflow::Refuse,
                    [services, target = std::move(*target), path = *path, exchange] {
                        auto files = services.work.remoteFiles().forLink(target.key, target.link);
                        ExchangeSink sink(*exchange, path.name());
                        // PacedWriter sits between the download and the sink and is given the
                        // configured transfer floor.
                        PacedWriter paced(sink, services.work.transferFloor());
                        auto done = files->download(path, paced);
                        // Until the sink has started, no head has gone out, so an error envelope
                        // can still be sent; a success that never began is reported as "Nothing
                        // was read".
                        if (!sink.started()) {
                            exchange->respond(downloadFailure(
                                done ? failure(filecodes::Failed, "Nothing was read") : done.error()));
                            return;
                        }
                        // endBody is called only when beginBody succeeded.
                        if (sink.begun())
                            exchange->endBody();
                        // Once the body is under way the status cannot change, so a later failure
                        // is only logged, by user, connection and code.
                        if (!done)
                            log::warn("file_download_cut",
                                      {{"user", target.key.userId},
                                       {"connection", target.key.connectionId},
                                       {"code", done.error().code}});
                    });
    if (auto refused =
            admissionFailure(admission, WorkerPool::Overflow::Refuse, pool, "file transfers", busy()))
        exchange->respond(refused->code == codes::LimitExceeded
                              ? envelopeError(429, refused->code, refused->message)
                              : downloadFailure(*refused));
}

void upload(const FileServices &services, const HttpRequest &request, const Caller &caller,
            std::shared_ptr<StreamExchange> exchange)
{
    auto path = pathParameter(request, "path");
    const std::string *contentType = request.header("content-type");
    // An absent Content-Type is passed as an empty string, so multipartBoundary decides the
    // failure.
    auto boundary = multipartBoundary(contentType ? *contentType : std::string());
    if (auto problem = firstFailure(path, boundary)) {
        exchange->respond(failureResponse(*problem));
        return;
    }
    auto target = linkTarget(services, request, caller);
    if (!target) {
        exchange->respond(failureResponse(target.error()));
        return;
    }
    WorkerPool &pool = services.work.transfers();
    const auto admission = pool.submit(
        caller.userId, WorkerPool::Overflow::Refuse,
        [services, target = std::move(*target), path = *path, boundary = *boundary, exchange] {
            // Request body, then the pacing reader, then the multipart reader looking for the part
            // named "file".
            ExchangeBody body(*exchange);
            PacedReader paced(body, services.work.transferFloor());
            MultipartReader part(paced, boundary, "file");
            // Nothing on the host is touched before the file's part has been found.
            Expected<void> done = part.open();
            if (done) {
                // RemoteFiles is asked for only after the part is found.
                auto files = services.work.remoteFiles().forLink(target.key, target.link);
                done = files->upload(path, part);
            }
            // The upload is answered only after the body has been read, and it is always audited,
            // even when the part was never found. The byte count comes from part.partBytes(), and
            // sudo is always false.
            exchange->respond(audited(
                services, target, audit::FileUpload,
                "upload " + path.text() + " (" + std::to_string(part.partBytes()) + " bytes)", false, done));
        });
    if (auto refused =
            admissionFailure(admission, WorkerPool::Overflow::Refuse, pool, "file transfers", busy()))
        exchange->respond(failureResponse(*refused));
}

using AsyncFileHandler = void (*)(const FileServices &, const HttpRequest &, const Caller &, Responder);
using StreamFileHandler = void (*)(const FileServices &, const HttpRequest &, const Caller &,
                                   std::shared_ptr<StreamExchange>);

} // namespace

void addFileRoutes(Router &router, FileServices services)
{
    const std::string prefix = "/api/v1/ssh/file/";
    // Both helpers capture router by reference and are used only during this call. Each registered
    // handler captures its own copy of services.
    const auto async = [&](HttpMethod method, const char *name, AsyncFileHandler handler,
                           RouteOptions options) {
        router.addAuthenticatedAsync(
            method, prefix + name,
            [services, handler](const HttpRequest &request, const Caller &caller, Responder respond) {
                handler(services, request, caller, std::move(respond));
            },
            options);
    };
    const auto stream = [&](HttpMethod method, const char *name, StreamFileHandler handler,
                            RouteOptions options) {
        router.addAuthenticatedStream(
            method, prefix + name,
            [services, handler](const HttpRequest &request, const Caller &caller,
                                std::shared_ptr<StreamExchange> exchange) {
                handler(services, request, caller, std::move(exchange));
            },
            options);
    };

    async(HttpMethod::Get, "tree", tree, NoBody);
    async(HttpMethod::Get, "content", content, NoBody);
    async(HttpMethod::Get, "content-chunk", contentChunk, NoBody);
    // changePath needs its member, audit action and verb, which do not fit AsyncFileHandler; a
    // captureless lambda supplies them and converts to the function pointer.
    async(
        HttpMethod::Post, "create-file",
        [](const FileServices &s, const HttpRequest &r, const Caller &c, Responder respond) {
            changePath<&RemoteFiles::createFile>(s, r, c, std::move(respond), audit::FileCreate,
                                                 "create file");
        },
        NoBody);
    async(
        HttpMethod::Post, "create-directory",
        [](const FileServices &s, const HttpRequest &r, const Caller &c, Responder respond) {
            changePath<&RemoteFiles::createDirectory>(s, r, c, std::move(respond), audit::DirectoryCreate,
                                                      "create directory");
        },
        NoBody);
    async(HttpMethod::Post, "rename", renamePath, NoBody);
    async(
        HttpMethod::Post, "delete",
        [](const FileServices &s, const HttpRequest &r, const Caller &c, Responder respond) {
            changePath<&RemoteFiles::remove>(s, r, c, std::move(respond), audit::FileDelete, "delete");
        },
        NoBody);
    // Only save-content and upload get bodies larger than NoBody allows.
    async(HttpMethod::Post, "save-content", saveContent, SaveBody);
    stream(HttpMethod::Post, "upload", upload, UploadBody);
    stream(HttpMethod::Get, "download", download, NoBody);
}

} // namespace brivane::server::files
