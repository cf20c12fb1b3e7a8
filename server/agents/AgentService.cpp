/*
 * Admits streaming agent-run requests into a per-user worker pool, then on a pool thread reads and
 * checks the JSON body, registers the run under its conversation id and streams the run's NDJSON
 * events back. A request refused before its run starts gets one error event from refuse(), in the
 * language picked so far. m_runs, guarded by m_mutex, holds at most one run per session id;
 * serve() removes its own entry when the run ends or its stream cannot start. A background thread
 * calls heartbeat() on a snapshot of the registered runs each interval, and the destructor sets
 * m_stopping, cancels every registered run and joins that thread.
 */
#include "AgentService.h"

#include "audit/AuditLog.h"
#include "core/Random.h"
#include "core/Time.h"
#include "http/Envelope.h"
#include "http/JsonBody.h"
#include "store/AgentStore.h"
#include "terminal/TerminalRegistry.h"

namespace brivane::server::agents {

namespace {

// Caps the raw request body; the message field is read with the same bound, so a message may fill
// the body but can never be larger.
constexpr std::size_t MaxRunRequestBytes = 1024 * 1024;
// Passed as the limit to the store's messages() query; of what comes back, only user and assistant
// messages become history.
constexpr std::size_t HistoryTurns = 40;

// NDJSON stream headers; no-cache and X-Accel-Buffering: no ask caches and proxies that honour
// them not to hold events back, so each line reaches the client as it is written.
HttpResponse streamHead()
{
    HttpResponse head;
    head.status = 200;
    head.contentType = "application/x-ndjson; charset=utf-8";
    head.withHeader("Cache-Control", "no-cache").withHeader("X-Accel-Buffering", "no");
    return head;
}

// A compact dump (indent -1) escapes newlines inside strings, so each event is exactly one
// newline-terminated line; the replace handler substitutes invalid UTF-8, such as raw command
// output, instead of throwing.
std::string eventLine(nlohmann::json event)
{
    return event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// A run that could not start: one error event, and the answer ends.
void refuse(StreamExchange &exchange, Language language, const std::string &code, const std::string &english,
            const std::string &chinese, const std::string &runId = {})
{
    // When the chunked stream cannot begin, nothing more is written to this client.
    if (!exchange.beginChunkedBody(streamHead()))
        return;
    // A run that never started still has an id, so that every event carries one.
    nlohmann::json event {{"event", "error"},
                          {"errorCode", code},
                          {"content", say(language, english, chinese)},
                          {"runId", runId.empty() ? "run_" + randomUrlSafeToken(12) : runId}};
    (void)exchange.writeBody(eventLine(std::move(event)));
    // The write result is ignored: the stream is closed whether or not the line got through.
    exchange.endBody();
}

// Reads 16 KiB at a time until readBody reports zero bytes; a read error is returned as is. The
// size check after each append means a 1048577-byte body fails with PayloadTooLarge, and at most
// one buffer beyond the cap is ever held.
Expected<std::string> readWholeBody(StreamExchange &exchange)
{
    std::string body;
    char buffer[16 * 1024];
    for (;;) {
        auto count = exchange.readBody(buffer, sizeof buffer);
        if (!count)
            return count.error();
        if (*count == 0)
            return body;
        body.append(buffer, *count);
        if (body.size() > MaxRunRequestBytes)
            return failure(codes::PayloadTooLarge, "the run request is too large");
    }
}

} // namespace

// The pool gets runThreads, four times that as its second argument (64 with the default 16) and
// runsPerUser. The heartbeat thread starts in the body, after every member including m_pool is
// built, so beat() never sees a half-built object.
AgentService::AgentService(RunServices services, std::unique_ptr<Engine> engine, AgentOptions options)
    : m_services(services), m_engine(std::move(engine)), m_options(options),
      m_pool(options.runThreads, options.runThreads * 4, options.runsPerUser)
{
    m_heartbeats = std::thread([this] { beat(); });
}

// Cancelling under the lock only flags each run; its engine notices through cancelled(). Setting
// m_stopping under the same lock also makes serve() refuse any run that reaches registration
// afterwards.
AgentService::~AgentService()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (auto &[sessionId, active] : m_runs)
            active.run->cancel();
    }
    m_wake.notify_all();
    m_heartbeats.join();
}

// The wait holds the lock, so the destructor's notify cannot slip in between the check and the
// wait. Shared pointers are copied under the lock and heartbeat() is called with it released, so a
// slow client write never blocks cancel() or registration. A spurious wake just sends an early
// heartbeat.
void AgentService::beat()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_wake.wait_for(lock, m_options.heartbeat);
        if (m_stopping)
            break;
        std::vector<std::shared_ptr<AgentRun>> runs;
        for (auto &[sessionId, active] : m_runs)
            runs.push_back(active.run);
        lock.unlock();
        for (auto &run : runs)
            run->heartbeat();
        lock.lock();
    }
}

// The task captures copies of the ids and the shared exchange, so they outlive this call. Any
// admission other than Accepted or Waiting is answered here in English, since the body, and with
// it the preferred language, has not been read.
void AgentService::startRun(const std::string &userId, const std::string &clientAddress,
                            std::shared_ptr<StreamExchange> exchange)
{
    const auto admission =
        m_pool.submit(userId, WorkerPool::Overflow::Refuse,
                      [this, userId, clientAddress, exchange] { serve(userId, clientAddress, exchange); });
    if (admission == WorkerPool::Admission::Accepted || admission == WorkerPool::Admission::Waiting)
        return;
    refuse(*exchange, Language::English, "too_many_runs",
           "Too many assistant runs are in progress; wait for one to finish.",
           "正在进行的 AI 任务过多，请等待其中一个结束。");
}

// Returns false when the session has no run, the run belongs to another user, or a non-empty runId
// names a different run. An empty runId stops whatever run the session has. cancel() is called
// after the lock is released.
bool AgentService::cancel(const std::string &userId, const std::string &sessionId, const std::string &runId)
{
    std::shared_ptr<AgentRun> run;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_runs.find(sessionId);
        if (found == m_runs.end() || found->second.userId != userId)
            return false;
        if (!runId.empty() && found->second.run->setup().runId != runId)
            return false;
        run = found->second.run;
    }
    run->cancel();
    return true;
}

// The steps run in a fixed order: read and check the request, register the run, open the stream,
// hook the client-gone callback, store the user message, handle a confirmation, run the engine,
// close an unfinished run, unregister, end the body.
void AgentService::serve(const std::string &userId, const std::string &clientAddress,
                         const std::shared_ptr<StreamExchange> &exchange)
{
    auto body = readWholeBody(*exchange);
    if (!body) {
        // A read failure, including an oversized body, is answered as a plain error response, not
        // as a stream.
        exchange->respond(failureResponse(body.error()));
        return;
    }
    auto request = JsonBody::parse(*body);
    if (!request) {
        refuse(*exchange, Language::English, "bad_request", "The run request is not a JSON object.",
               "运行请求不是 JSON 对象。");
        return;
    }
    RunSetup setup;
    setup.userId = userId;
    setup.clientAddress = clientAddress;
    // requiredString and optionalString record a problem instead of returning early; all fields
    // are read first and request->failure() is checked once, after the language is known, so even
    // that refusal is in the user's language.
    setup.sessionId = request->requiredString("sessionId", 128);
    setup.agentType = request->optionalString("agentType", 64).value_or(OpsAgentType);
    setup.message = request->requiredString("message", MaxRunRequestBytes);
    setup.terminalSessionId = request->optionalString("terminalSessionId", 128).value_or("");
    const auto preferred = request->optionalString("preferredLanguage", 16);
    setup.question = withoutServerLine(setup.message);
    // An explicit preference wins ("zh-TW" gives Chinese); without one the language is guessed
    // from the question text, not from the raw message.
    setup.language = preferred ? languageFrom(*preferred)
                               : (looksChinese(setup.question) ? Language::Chinese : Language::English);
    setup.maxRounds = m_options.maxRounds;
    // From the conflict check on, refusals carry this id, so the client can match them to the run
    // it asked for.
    setup.runId = "run_" + randomUrlSafeToken(12);
    if (const auto &problem = request->failure()) {
        refuse(*exchange, setup.language, "bad_request", "The run request is incomplete: " + problem->message,
               "运行请求不完整：" + problem->message);
        return;
    }
    if (setup.agentType != OpsAgentType) {
        refuse(*exchange, setup.language, "agent_not_found", "There is no agent of that type.",
               "没有该类型的智能体。");
        return;
    }
    auto session = m_services.store.findSession(userId, setup.sessionId);
    if (!session || !*session) {
        refuse(*exchange, setup.language, "session_not_found", "The conversation does not exist.",
               "会话不存在。");
        return;
    }
    // A terminal the user does not own, or one that has ended, is dropped rather than refused; the
    // run then goes on without a terminal.
    if (!setup.terminalSessionId.empty()) {
        setup.connectionId = m_services.terminals.connectionOf(userId, setup.terminalSessionId);
        if (setup.connectionId.empty())
            setup.terminalSessionId.clear(); // not the user's, or over: the run has no terminal
    }

    // The sink turns writeBody's result into the run's "client is gone" signal.
    auto run = std::make_shared<AgentRun>(setup, m_services, [exchange](const std::string &line) {
        return static_cast<bool>(exchange->writeBody(line));
    });
    // The decision is taken under the lock, while the refusal is written after the lock is
    // released, so a client write never holds m_mutex.
    enum class Conflict { None, Stopping, Busy } conflict = Conflict::None;
    {
        // Check and insert happen in one critical section, which is what keeps two concurrent
        // requests from running in the same session.
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            conflict = Conflict::Stopping;
        else if (m_runs.count(setup.sessionId))
            conflict = Conflict::Busy;
        else
            m_runs[setup.sessionId] = Active {userId, run};
    }
    if (conflict == Conflict::Stopping) {
        refuse(*exchange, setup.language, "service_stopping", "The service is shutting down.",
               "服务正在关闭。", setup.runId);
        return;
    }
    if (conflict == Conflict::Busy) {
        refuse(*exchange, setup.language, "run_in_progress",
               "A run is already in progress in this conversation; wait for it or stop it.",
               "该会话已有任务在运行，请等待其结束或先停止。", setup.runId);
        return;
    }
    // If the stream cannot start, the entry is removed so the session is not left looking busy.
    if (!exchange->beginChunkedBody(streamHead())) {
        std::lock_guard lock(m_mutex);
        m_runs.erase(setup.sessionId);
        return;
    }
    // A weak pointer keeps the exchange's callback from holding the run alive after serve()
    // returns; a late callback then does nothing.
    std::weak_ptr<AgentRun> weakRun = run;
    exchange->onClientGone([weakRun] {
        if (auto gone = weakRun.lock())
            gone->cancel();
    });

    RunInput input;
    // History is loaded before the new user message is stored, so it holds only earlier turns;
    // user turns lose their server line just as the question does.
    if (auto earlier = m_services.store.messages(userId, setup.sessionId, HistoryTurns)) {
        for (const AgentMessageRecord &message : *earlier)
            if (message.role == "user" || message.role == "assistant")
                input.history.push_back(
                    {message.role,
                     message.role == "user" ? withoutServerLine(message.content) : message.content});
    }
    // The stored message keeps the full message as sent, plus the terminal and connection ids as
    // JSON metadata.
    AgentMessageRecord userMessage {
        newUuid(),
        setup.sessionId,
        "user",
        setup.message,
        setup.runId,
        nlohmann::json({{"terminalSessionId", setup.terminalSessionId}, {"connectionId", setup.connectionId}})
            .dump(),
        nowMicros(),
        {}};
    (void)m_services.store.appendMessage(userId, userMessage, titleFrom(setup.message));
    m_services.audit.record({"AGENT_RUN", audit::Success, userId, setup.connectionId, clientAddress,
                             "run " + setup.runId + " in conversation " + setup.sessionId});

    // A confirmation runs only when the store hands back an open approval for the same command
    // that is not manual-only. Otherwise the attempt is audited as blocked and confirmedRun stays
    // empty, and the engine reports that.
    input.followUp = parseFollowUp(setup.message);
    if (input.followUp && input.followUp->kind == FollowUpKind::Confirm) {
        auto approval =
            m_services.store.takeApproval(userId, setup.sessionId, input.followUp->command, nowMicros());
        if (approval && *approval && !(*approval)->manualOnly)
            input.confirmedRun = run->runConfirmed(input.followUp->command);
        else
            m_services.audit.record({"AGENT_COMMAND_CONFIRMED", audit::Blocked, userId, setup.connectionId,
                                     clientAddress, "no open approval matches the confirmed command"});
    }

    // An exception escaping the engine becomes an error event carrying its message.
    try {
        m_engine->run(*run, input);
    } catch (const std::exception &error) {
        run->fail("internal_error", run->say("The assistant failed: ", "AI 助手出错：") + error.what());
    }
    // An engine that returns without ending the run is closed here. A cancelled run keeps its
    // partial text with a stopped note, or just "Stopped." when there is no text; any other run
    // finishes with the text it last set.
    if (!run->finished()) {
        if (run->cancelled())
            run->finish(run->text().empty() ? run->say("Stopped.", "已停止。")
                                            : run->text() + run->say("\n\n(Stopped.)", "\n\n（已停止）"));
        else
            run->finish(run->text());
    }
    {
        // The run is unregistered before the body ends, so the session accepts a new run once the
        // client sees the stream close.
        std::lock_guard lock(m_mutex);
        m_runs.erase(setup.sessionId);
    }
    exchange->endBody();
}

} // namespace brivane::server::agents
