/*
 * Registers the HTTP terminal routes and turns each request into a call on the caller's sessions
 * in the TerminalRegistry. Every handler parses and checks its body or query first, and answers
 * with a failure envelope before it touches any session. Open and exec wait on the network, so
 * they are handed to the WorkerPool under the caller's id and answer later through the Responder.
 * Write, read, resize and close call the registry directly and return their response at once. Exec
 * results go to the audit log with the command's length but never its text.
 */
#include "terminal/TerminalRoutes.h"

#include "connections/PoolAdmission.h"
#include "core/Text.h"
#include "http/Envelope.h"
#include "http/JsonBody.h"
#include "terminal/TerminalAccess.h"
#include "terminal/TerminalErrors.h"
#include "terminal/TerminalStream.h"

#include <memory>

namespace brivane::server::terminal {

namespace {

// A query id longer than this is answered as a missing session in sessionIdParameter; body ids are
// held to the same length through JsonBody.
constexpr std::size_t MaxSessionIdBytes = 128;
constexpr std::size_t MaxInputBytes = 1024 * 1024; // as much as a session holds waiting for the remote side
// The longest command text exec accepts; CommandBody below scales it the same way InputBody scales
// MaxInputBytes.
constexpr std::size_t MaxCommandBytes = 256 * 1024;
// JSON escapes a control character in six bytes.
constexpr RouteOptions InputBody {6 * MaxInputBytes + 4096};
// Both body limits allow every byte of the longest field to be escaped to six bytes, plus 4096 for
// the rest of the JSON: for exec, 6 × 256 KiB + 4096 = 1,576,960 bytes.
constexpr RouteOptions CommandBody {6 * MaxCommandBytes + 4096};
// Room for bodies that carry only ids and sizes.
constexpr RouteOptions SmallBody {16 * 1024};

// Takes sessionId from the query and trims it; an absent or blank id is invalid input, not a
// missing session.
Expected<std::string> sessionIdParameter(const HttpRequest &request)
{
    auto id = request.query("sessionId");
    if (!id || trimmed(*id).empty())
        return failure(server::codes::InvalidArgument, "sessionId: is required");
    // The untrimmed length is what is checked, so padding counts toward the limit; an overlong id
    // answers with sessionMissing() rather than an argument error.
    if (id->size() > MaxSessionIdBytes)
        return sessionMissing();
    return std::string(trimmed(*id));
}

std::string sessionIdField(JsonBody &body)
{
    return body.requiredString("sessionId", MaxSessionIdBytes);
}

// A missing cols or rows keeps TerminalSize's default; a present one must lie in
// 1..MaxTerminalCells, and any error is left in the body for the caller's failure() check.
TerminalSize sizeFields(JsonBody &body)
{
    TerminalSize size;
    size.cols = static_cast<int>(body.optionalInteger("cols", 1, MaxTerminalCells, size.cols));
    size.rows = static_cast<int>(body.optionalInteger("rows", 1, MaxTerminalCells, size.rows));
    return size;
}

// Runs `work` of the user on a terminal thread; it answers through `respond`. Beyond the user's share of
// the threads, `overflow` says whether it waits its turn or is refused.
void submit(const TerminalServices &services, const std::string &userId, WorkerPool::Overflow overflow,
            const Responder &respond, std::function<void()> work)
{
    // When the pool takes the work, `work` must answer by itself; only a refusal is answered here,
    // as a failure built by admissionFailure.
    WorkerPool &workers = services.work.workers();
    const auto admission = workers.submit(userId, overflow, std::move(work));
    // Only names the kind of work in the refusal message.
    const char *what = overflow == WorkerPool::Overflow::Wait ? "terminal opens" : "terminal commands";
    if (auto refused = admissionFailure(admission, overflow, workers, what, busy()))
        respond(failureResponse(*refused));
}

// Answers with the session id and the shell's first output, because open.initial is Wait and
// openTerminal therefore waits for it.
void openSession(TerminalServices services, const HttpRequest &request, const Caller &caller,
                 Responder respond)
{
    auto body = JsonBody::parse(request.body);
    if (!body) {
        respond(failureResponse(body.error()));
        return;
    }
    OpenRequest open;
    open.userId = caller.userId;
    open.connectionId = body->requiredString("connectionId", 1024);
    open.size = sizeFields(*body);
    open.initial = InitialOutput::Wait;
    open.clientAddress = request.clientAddress;
    if (auto problem = body->failure()) {
        respond(failureResponse(*problem));
        return;
    }
    // Trimmed only after the length check, so the 1024-byte limit applies to the untrimmed value.
    open.connectionId = std::string(trimmed(open.connectionId));
    // Copied before `open` is moved into the lambda: the order in which submit's arguments are
    // evaluated is unspecified, so reading open.userId in the call itself could see a moved-from
    // string.
    const std::string userId = open.userId;
    // Opening is quick: opens beyond the user's share wait rather than fail a terminal being restored.
    submit(
        services, userId, WorkerPool::Overflow::Wait, respond,
        [services, open = std::move(open), respond = answeringLeavesShare(respond)] {
            auto opened = openTerminal(services, open);
            if (!opened) {
                respond(failureResponse(opened.error()));
                return;
            }
            respond(envelopeOk({{"sessionId", opened->sessionId}, {"initialOutput", opened->initialOutput}}));
        });
}

void execCommand(TerminalServices services, const HttpRequest &request, const Caller &caller,
                 Responder respond)
{
    auto body = JsonBody::parse(request.body);
    if (!body) {
        respond(failureResponse(body.error()));
        return;
    }
    std::string sessionId = sessionIdField(*body);
    std::string command = body->requiredString("command", MaxCommandBytes);
    if (auto problem = body->failure()) {
        respond(failureResponse(*problem));
        return;
    }
    // With Refuse, an exec beyond the user's share fails at once instead of queueing behind
    // long-running commands.
    submit(services, caller.userId, WorkerPool::Overflow::Refuse, respond,
           [services, userId = caller.userId, sessionId = std::move(sessionId), command = std::move(command),
            clientAddress = request.clientAddress, respond = answeringLeavesShare(respond)] {
               TerminalRegistry &registry = services.work.registry();
               // Taken before exec. An empty id means the user has no such session, and the
               // failure is then answered without an audit record.
               const std::string connectionId = registry.connectionOf(userId, sessionId);
               auto result = registry.exec(userId, sessionId, command);
               if (!result) {
                   if (!connectionId.empty())
                       services.auditLog.record({audit::TerminalExec, audit::Failed, userId, connectionId,
                                                 clientAddress, result.error().message});
                   respond(failureResponse(result.error()));
                   return;
               }
               // Only the length goes to the log, for example "a 12-byte command", because the
               // command line may carry a secret.
               const std::string bytes = std::to_string(command.size()) + "-byte command";
               // A timed-out command counts as failed even though exec returned a result, and none
               // of its output is sent back.
               if (result->timedOut) {
                   services.auditLog.record({audit::TerminalExec, audit::Failed, userId, connectionId,
                                             clientAddress, "a " + bytes + " did not finish in time"});
                   respond(failureResponse(
                       failure(codes::ExecTimedOut, "The command did not finish in time and was stopped")));
                   return;
               }
               services.auditLog.record(
                   {audit::TerminalExec, audit::Success, userId, connectionId, clientAddress,
                    "ran a " + bytes + ", exit status " + std::to_string(result->exitStatus)});
               respond(envelopeOk({{"output", result->output}, {"exitStatus", result->exitStatus}}));
           });
}

// Runs on the request thread, because the registry's write only queues the input for the link
// thread.
HttpResponse writeInput(TerminalServices services, const HttpRequest &request, const Caller &caller)
{
    auto body = JsonBody::parse(request.body);
    if (!body)
        return failureResponse(body.error());
    const std::string sessionId = sessionIdField(*body);
    // Empty input is allowed here and passes through as an ordinary write.
    const std::string input = body->requiredString("input", MaxInputBytes, JsonBody::Empty::Allowed);
    if (auto problem = body->failure())
        return failureResponse(*problem);
    if (auto written = services.work.registry().write(caller.userId, sessionId, input); !written)
        return failureResponse(written.error());
    return envelopeOk(nullptr);
}

// "ended" is added only on the read that finds the session over. After that last read the registry
// forgets the session, and the next read is refused as missing.
HttpResponse readOutput(TerminalServices services, const HttpRequest &request, const Caller &caller)
{
    auto sessionId = sessionIdParameter(request);
    if (!sessionId)
        return failureResponse(sessionId.error());
    auto answer = services.work.registry().readWithEnd(caller.userId, *sessionId);
    if (!answer)
        return failureResponse(answer.error());
    nlohmann::json data {{"output", answer.value().output}};
    if (answer.value().ended)
        data["ended"] = endReasonName(*answer.value().ended);
    return envelopeOk(std::move(data));
}

// Unlike open, both cols and rows are required here.
HttpResponse resizeSession(TerminalServices services, const HttpRequest &request, const Caller &caller)
{
    auto body = JsonBody::parse(request.body);
    if (!body)
        return failureResponse(body.error());
    const std::string sessionId = sessionIdField(*body);
    TerminalSize size;
    size.cols = static_cast<int>(body->requiredInteger("cols", 1, MaxTerminalCells));
    size.rows = static_cast<int>(body->requiredInteger("rows", 1, MaxTerminalCells));
    if (auto problem = body->failure())
        return failureResponse(*problem);
    if (auto resized = services.work.registry().resize(caller.userId, sessionId, size); !resized)
        return failureResponse(resized.error());
    return envelopeOk(nullptr);
}

HttpResponse closeSession(TerminalServices services, const HttpRequest &request, const Caller &caller)
{
    auto sessionId = sessionIdParameter(request);
    if (!sessionId)
        return failureResponse(sessionId.error());
    if (auto closed = services.work.registry().close(caller.userId, *sessionId); !closed)
        return failureResponse(closed.error());
    return envelopeOk(nullptr);
}

} // namespace

// Each route gets its own body limit: open and exec are async routes that answer through the
// Responder, and the rest answer synchronously.
void addTerminalRoutes(Router &router, TerminalServices services)
{
    router.addAuthenticatedAsync(
        HttpMethod::Post, "/api/v1/ssh/terminal/open",
        [services](const HttpRequest &request, const Caller &caller, Responder respond) {
            openSession(services, request, caller, std::move(respond));
        },
        SmallBody);
    router.addAuthenticatedAsync(
        HttpMethod::Post, "/api/v1/ssh/terminal/exec",
        [services](const HttpRequest &request, const Caller &caller, Responder respond) {
            execCommand(services, request, caller, std::move(respond));
        },
        CommandBody);
    router.addAuthenticated(
        HttpMethod::Post, "/api/v1/ssh/terminal/write",
        [services](const HttpRequest &request, const Caller &caller) {
            return writeInput(services, request, caller);
        },
        InputBody);
    router.addAuthenticated(
        HttpMethod::Get, "/api/v1/ssh/terminal/read",
        [services](const HttpRequest &request, const Caller &caller) {
            return readOutput(services, request, caller);
        },
        SmallBody);
    router.addAuthenticated(
        HttpMethod::Post, "/api/v1/ssh/terminal/resize",
        [services](const HttpRequest &request, const Caller &caller) {
            return resizeSession(services, request, caller);
        },
        SmallBody);
    router.addAuthenticated(
        HttpMethod::Post, "/api/v1/ssh/terminal/close",
        [services](const HttpRequest &request, const Caller &caller) {
            return closeSession(services, request, caller);
        },
        SmallBody);
    // Adds the terminal stream route under the same services.
    addTerminalStream(router, services);
}

} // namespace brivane::server::terminal
