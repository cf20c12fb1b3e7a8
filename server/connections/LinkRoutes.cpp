/*
 * Serves the SSH connect, test and disconnect routes. Connect and test parse the body, take the
 * credentials, build a connect plan with planConnect and wrap it in a LinkJob handed to the
 * per-user worker pool. The blocking SSH call, the audit entry and the HTTP answer then happen on
 * a worker thread, through a responder that first gives the user's pool share back. Disconnect
 * runs on the request thread and answers at once. Every SSH failure goes through
 * describeSshFailure, so the audit result, the log line and the answer all use the same code.
 */
#include "ConnectPlan.h"
#include "ConnectionForm.h"
#include "ConnectionJson.h"
#include "ConnectionRoutes.h"
#include "PoolAdmission.h"
#include "RouteSupport.h"
#include "SshFailure.h"
#include "core/Log.h"
#include "http/Envelope.h"

#include <memory>

namespace brivane::server {

namespace {

// Connect and test bodies carry credentials, so they get the larger limit used for forms with
// secrets. Disconnect reads only its query parameter, so 16 KiB is plenty.
constexpr RouteOptions SecretsBody {MaxFormWithSecretsBytes};
constexpr RouteOptions NoBody {16 * 1024};

// One connect or test on its way to a worker thread. The credentials inside are wiped when it goes.
struct LinkJob
{
    // The plan from planConnect: target, optional jump host and the secrets taken from the body.
    ssh::ConnectRequest request;
    ConnectionRecord record;
    // Empty when a test names no connection or one the caller does not own; the log then shows
    // "-".
    std::string auditConnectionId;
    std::string clientAddress;
    // Already wrapped by answeringLeavesShare once submitted. Each path of runConnect and runTest
    // calls it exactly once.
    Responder respond;
};

// The answer when the pool's shared queue is full, as opposed to this user's own share being used
// up.
Failure busy()
{
    return failure(sshcodes::Busy, "The server is busy with other SSH connections; try again in a moment");
}

// Builds the account label for the audit text. For example, username ops becomes "ops@" followed
// by the target's endpoint label, plus the jump host's label when there is one.
std::string pathLabel(const ssh::ConnectRequest &request)
{
    std::string text = request.target.credentials.username + "@" +
        ssh::endpointLabel(request.target.host, request.target.port);
    if (request.jumpHost)
        text += " through jump host " + ssh::endpointLabel(request.jumpHost->host, request.jumpHost->port);
    return text;
}

// Adds nothing when the link reports no startup result. Otherwise the note gives the startup
// command's error, its timeout or its exit status; for example, status 2 gives "; startup command
// exited with 2".
std::string startupNote(const ssh::SshLink &link)
{
    const auto &startup = link.startupResult();
    if (!startup)
        return {};
    if (!*startup)
        return "; startup command failed: " + startup->error().message;
    if (startup->value().timedOut)
        return "; startup command timed out";
    return "; startup command exited with " + std::to_string(startup->value().exitStatus);
}

// A changed key accepted without strict checking is worth a line in the audit log.
std::string hostKeyNote(const ssh::HostKeySeen &hostKey)
{
    // Only the Changed event is noted; every other event adds nothing.
    if (hostKey.event != ssh::HostKeyEvent::Changed)
        return {};
    return "; its host key changed to " + hostKey.fingerprint + " and was accepted for this connect only";
}

// The audit entry takes its result from describeSshFailure (Blocked for a refused changed key).
// The log line carries only the code, not the message.
void answerSshFailure(ConnectionServices services, const LinkJob &job, const char *action,
                      const ssh::SshError &error)
{
    const SshFailure described = describeSshFailure(error);
    services.auditLog.record({action, described.auditResult, job.record.userId, job.auditConnectionId,
                              job.clientAddress, described.failure.message});
    log::info("ssh_link_failed",
              {{"action", action},
               {"user", job.record.userId},
               {"connection", job.auditConnectionId.empty() ? "-" : job.auditConnectionId},
               {"code", described.failure.code}});
    // With no refused host key the answer is a plain failure envelope. With one, it also carries
    // data.hostKey, holding the fingerprint and event the server presented.
    if (!described.hostKey) {
        job.respond(failureResponse(described.failure));
        return;
    }
    job.respond(jsonResponse(httpStatusForCode(described.failure.code),
                             {{"code", described.failure.code},
                              {"info", described.failure.message},
                              {"data", {{"hostKey", hostKeyJson(*described.hostKey)}}}}));
}

void runConnect(ConnectionServices services, LinkJob &job)
{
    // Links are keyed by owner and record id, the same pair disconnect and liveConnectionJson use.
    const ssh::LinkKey key {job.record.userId, job.record.id};
    auto link = services.links.connect(key, job.request);
    if (!link) {
        answerSshFailure(services, job, audit::Connect, link.error());
        return;
    }
    // The record may have been deleted while the connect waited for a worker; its link must not outlive it.
    auto stillThere = services.records.find(job.record.userId, job.record.id);
    // `!stillThere` is a store read error and `!*stillThere` means the record is gone. Either way
    // the new link is dropped before the answer.
    if (!stillThere || !*stillThere) {
        services.links.disconnect(key);
        job.respond(failureResponse(stillThere ? connectionNotFound() : stillThere.error()));
        return;
    }
    // For example: "connected to ops@… through jump host …", then any host-key note and startup
    // note.
    services.auditLog.record({audit::Connect, audit::Success, job.record.userId, job.record.id,
                              job.clientAddress,
                              "connected to " + pathLabel(job.request) +
                                  hostKeyNote(link.value()->hostKey()) + startupNote(*link.value())});
    // The answer is the record's live JSON with its current link status and pinned fingerprint,
    // plus data.hostKey with the key this link saw.
    nlohmann::json data =
        liveConnectionJson(services.links, job.record, pinnedHostKeys(services.hostKeys, job.record.userId));
    data["hostKey"] = hostKeyJson(link.value()->hostKey());
    job.respond(envelopeOk(data));
}

void runTest(ConnectionServices services, LinkJob &job)
{
    // A test is keyed only by user, not by record. On success its value is the host key seen,
    // which feeds both the audit note and the answer.
    auto tested = services.links.test(job.record.userId, job.request);
    if (!tested) {
        answerSshFailure(services, job, audit::ConnectionTest, tested.error());
        return;
    }
    services.auditLog.record(
        {audit::ConnectionTest, audit::Success, job.record.userId, job.auditConnectionId, job.clientAddress,
         "test connection to " + pathLabel(job.request) + " succeeded" + hostKeyNote(tested.value())});
    job.respond(envelopeOk({{"hostKey", hostKeyJson(tested.value())}}));
}

void submit(ConnectionServices services, std::shared_ptr<LinkJob> job,
            void (*run)(ConnectionServices, LinkJob &))
{
    // Keeps an unwrapped copy for the refusal below, which is answered on this thread by a job
    // that never took a share.
    Responder respond = job->respond;
    // Once the task answers, leaveShare clears the job's owner, so run() does not release the same
    // share a second time.
    job->respond = answeringLeavesShare(std::move(job->respond));
    const std::string userId = job->record.userId;
    // With Refuse the pool never parks the job in a waiting list, so only Accepted, PoolFull or
    // UserAtLimit come back. The lambda's copy of the shared_ptr keeps the job alive until the
    // task object is dropped.
    const auto admission = services.sshWorkers.submit(userId, WorkerPool::Overflow::Refuse,
                                                      [services, job, run] { run(services, *job); });
    // PoolFull is answered with busy(). UserAtLimit is answered with a per-user limit message
    // built around "SSH connection attempts at once".
    if (auto refused = admissionFailure(admission, WorkerPool::Overflow::Refuse, services.sshWorkers,
                                        "SSH connection attempts", busy()))
        respond(failureResponse(*refused));
}

// The steps run in order: body, secrets, owned record, plan. Each failure is answered at once, and
// the SSH work starts only after all four succeed.
void connect(ConnectionServices services, const HttpRequest &request, const Caller &caller, Responder respond)
{
    auto body = JsonBody::parse(request.body);
    if (!body) {
        respond(failureResponse(body.error()));
        return;
    }
    auto secrets = readConnectSecrets(*body);
    if (!secrets) {
        respond(failureResponse(secrets.error()));
        return;
    }
    auto record = ownedConnection(services.records, request, caller.userId);
    if (!record) {
        respond(failureResponse(record.error()));
        return;
    }
    // planConnect consumes the secrets. Of its failures, only InvalidJumpHost is written to the
    // audit log; the others are just answered.
    auto plan = planConnect(services.records, *record, std::move(*secrets));
    if (!plan) {
        if (plan.error().code == InvalidJumpHost)
            services.auditLog.record({audit::Connect, audit::Failed, caller.userId, record->id,
                                      request.clientAddress, plan.error().message});
        respond(failureResponse(plan.error()));
        return;
    }
    // For a saved connection the audit id is simply the record's id.
    submit(services,
           std::make_shared<LinkJob>(
               LinkJob {std::move(*plan), *record, record->id, request.clientAddress, std::move(respond)}),
           runConnect);
}

// Tests a form that may not be saved: the name is optional and connectionId may be absent.
void testConnection(ConnectionServices services, const HttpRequest &request, const Caller &caller,
                    Responder respond)
{
    auto body = JsonBody::parse(request.body);
    if (!body) {
        respond(failureResponse(body.error()));
        return;
    }
    const auto id = body->optionalString("connectionId", MaxConnectionIdBytes);
    auto record = readConnectionForm(*body, NameRule::Optional);
    auto secrets = readConnectSecrets(*body); // after the form, so that the secrets are taken in any case
    if (!record) {
        respond(failureResponse(record.error()));
        return;
    }
    if (!secrets) {
        respond(failureResponse(secrets.error()));
        return;
    }
    // The owner is always the caller, whatever the body says. With no connectionId the id is left
    // empty.
    record->userId = caller.userId;
    record->id = id.value_or("");

    // The audit entry names the connection only when it is one of the caller's.
    std::string auditConnectionId;
    // A store read error stops the test. A record that does not exist or is not the caller's still
    // lets the test run, but leaves the audit id empty.
    if (!record->id.empty()) {
        auto saved = services.records.find(caller.userId, record->id);
        if (!saved) {
            respond(failureResponse(saved.error()));
            return;
        }
        if (*saved)
            auditConnectionId = record->id;
    }
    auto plan = planConnect(services.records, *record, std::move(*secrets));
    if (!plan) {
        if (plan.error().code == InvalidJumpHost)
            services.auditLog.record({audit::ConnectionTest, audit::Failed, caller.userId, auditConnectionId,
                                      request.clientAddress, plan.error().message});
        respond(failureResponse(plan.error()));
        return;
    }
    submit(services,
           std::make_shared<LinkJob>(LinkJob {std::move(*plan), *record, auditConnectionId,
                                              request.clientAddress, std::move(respond)}),
           runTest);
}

// Answers synchronously and succeeds even when no link is up. The audit text then reads "was not
// connected: …" instead of "disconnected from …".
HttpResponse disconnect(ConnectionServices services, const HttpRequest &request, const Caller &caller)
{
    auto record = ownedConnection(services.records, request, caller.userId);
    if (!record)
        return failureResponse(record.error());
    const ssh::LinkKey key {caller.userId, record->id};
    const ssh::LinkStatus before = services.links.status(key);
    // A link still Connecting counts as live, so stopping it is recorded as a disconnect.
    const bool wasLive = before == ssh::LinkStatus::Connected || before == ssh::LinkStatus::Connecting;
    services.links.disconnect(key);
    services.auditLog.record(
        {audit::Disconnect, audit::Success, caller.userId, record->id, request.clientAddress,
         (wasLive ? "disconnected from " : "was not connected: ") + accountLabel(*record)});
    // The status is read again after the disconnect, so the answer shows the link's state
    // afterwards.
    return envelopeOk(
        liveConnectionJson(services.links, *record, pinnedHostKeys(services.hostKeys, caller.userId)));
}

} // namespace

void addLinkRoutes(Router &router, ConnectionServices services)
{
    // The async routes hand over a Responder that the worker calls later. The disconnect route
    // returns its response directly.
    router.addAuthenticatedAsync(
        HttpMethod::Post, "/api/v1/ssh/connect",
        [services](const HttpRequest &request, const Caller &caller, Responder respond) {
            connect(services, request, caller, std::move(respond));
        },
        SecretsBody);
    router.addAuthenticatedAsync(
        HttpMethod::Post, "/api/v1/ssh/test_connection",
        [services](const HttpRequest &request, const Caller &caller, Responder respond) {
            testConnection(services, request, caller, std::move(respond));
        },
        SecretsBody);
    router.addAuthenticated(
        HttpMethod::Post, "/api/v1/ssh/disconnect",
        [services](const HttpRequest &request, const Caller &caller) {
            return disconnect(services, request, caller);
        },
        NoBody);
}

} // namespace brivane::server
