#include "terminal/TerminalStream.h"

#include "connections/PoolAdmission.h"
#include "core/Log.h"
#include "core/Text.h"
#include "terminal/TerminalAccess.h"
#include "terminal/TerminalErrors.h"
#include "terminal/TerminalFrames.h"

#include <charconv>
#include <mutex>
#include <optional>
#include <vector>

namespace brivane::server::terminal {

namespace {

constexpr std::chrono::seconds AuthTimeLimit {10};
// Output waits in the session (whose buffer is bounded) while this much is queued on the socket.
constexpr std::size_t MaxSocketBacklog = 256 * 1024;
// One frame; a paste arrives as one input frame.
constexpr RouteOptions FrameLimit {4 * 1024 * 1024};
// Any frame before the auth frame: an auth frame is small, and nobody is known yet who could be charged for
// more.
constexpr std::size_t MaxFrameBeforeAuth = 4 * 1024;
// Input and size changes that come before `ready` wait for it, up to this much.
constexpr std::size_t MaxEarlyBytes = 64 * 1024;

// Texts the client sorts error frames by: a token problem signs the user out, a link that is down ends the
// terminal without trying REST, and anything else before `ready` makes it try REST instead.
constexpr const char *TokenRefused = "invalid or expired token";
constexpr const char *AuthMissing = "The first frame must be an auth frame";
constexpr const char *AuthTooLate = "No auth frame came in time";
constexpr const char *AuthUnchecked = "The sign-in could not be checked right now; try again";
constexpr const char *TooMuchEarlyInput = "Too much input before the terminal was ready";

struct Target
{
    std::string connectionId;
    TerminalSize size;
    std::optional<std::string> problem; // why the query cannot be served
};

std::optional<int> cellsParameter(const HttpRequest &request, std::string_view name, int fallback)
{
    const auto text = request.query(name);
    if (!text || text->empty())
        return fallback;
    int value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc {} || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

Target targetOf(const HttpRequest &request)
{
    Target target;
    target.connectionId = std::string(trimmed(request.query("connectionId").value_or("")));
    const auto cols = cellsParameter(request, "cols", target.size.cols);
    const auto rows = cellsParameter(request, "rows", target.size.rows);
    if (target.connectionId.empty())
        target.problem = "connectionId: is required";
    else if (!cols || !rows || !validSize({*cols, *rows}))
        target.problem = invalidSize().message;
    else
        target.size = {*cols, *rows};
    return target;
}

// One socket and the session behind it. Its handlers, the session's callbacks (on the link's thread), the
// open (on a terminal thread) and the auth time limit all come here, so everything is under m_mutex. At
// shutdown the socket may outlive the TerminalWork: only the auth and the open, which cannot come then, use
// it; the rest holds the registry weakly.
class Stream : public std::enable_shared_from_this<Stream>
{
public:
    Stream(TerminalServices services, std::shared_ptr<WebSocketConnection> socket, Target target,
           std::string clientAddress)
        : m_services(services), m_registry(services.work.registryHandle()), m_socket(std::move(socket)),
          m_target(std::move(target)), m_clientAddress(std::move(clientAddress))
    {
    }

    void start()
    {
        auto self = shared_from_this();
        m_socket->limitMessages(MaxFrameBeforeAuth);
        m_socket->start({[self](std::string text) { self->onMessage(std::move(text)); },
                         [self] { self->pump(); }, [self] { self->onClosed(); }});
        m_socket->send(authRequiredFrame());
        std::weak_ptr<Stream> weak = self;
        m_services.work.deadlines().after(AuthTimeLimit, [weak] {
            if (auto stream = weak.lock())
                stream->authTimedOut();
        });
    }

private:
    enum class Phase { AwaitingAuth, Opening, Ready, Over };

    void onMessage(std::string text)
    {
        std::lock_guard lock(m_mutex);
        auto frame = decodeClientFrame(text);
        switch (m_phase) {
        case Phase::AwaitingAuth:
            if (!frame || !std::holds_alternative<AuthFrame>(*frame))
                refuseLocked(AuthMissing);
            else
                authenticateLocked(std::get<AuthFrame>(*frame).token);
            return;
        case Phase::Opening:
            if (frame && !std::holds_alternative<AuthFrame>(*frame))
                keepEarlyLocked(std::move(*frame));
            return;
        case Phase::Ready:
            if (!frame)
                sendErrorLocked(frame.error().message);
            else
                applyLocked(*frame);
            return;
        case Phase::Over:
            return;
        }
    }

    void authenticateLocked(const std::string &token)
    {
        auto caller = m_services.authenticator.authenticate(token);
        if (!caller) {
            log::error("terminal_stream_auth_failed", {{"error", caller.error().message}});
            refuseLocked(AuthUnchecked);
            return;
        }
        if (!*caller) {
            refuseLocked(TokenRefused);
            return;
        }
        m_userId = (*caller)->userId;
        m_socket->limitMessages(FrameLimit.maxBodyBytes);
        if (m_target.problem) {
            refuseLocked(*m_target.problem);
            return;
        }
        m_phase = Phase::Opening;
        OpenRequest open {m_userId, m_target.connectionId, m_target.size, InitialOutput::Leave,
                          m_clientAddress};
        auto self = shared_from_this();
        WorkerPool &workers = m_services.work.workers();
        const auto admission =
            workers.submit(m_userId, WorkerPool::Overflow::Wait, [self, open = std::move(open)] {
                self->opened(openTerminal(self->m_services, open));
            });
        if (auto refused =
                admissionFailure(admission, WorkerPool::Overflow::Wait, workers, "terminal opens", busy()))
            refuseLocked(refused->message);
    }

    void authTimedOut()
    {
        std::lock_guard lock(m_mutex);
        if (m_phase == Phase::AwaitingAuth)
            refuseLocked(AuthTooLate);
    }

    // On a terminal thread, while the TerminalWork exists.
    void opened(Expected<OpenedTerminal> opened)
    {
        std::unique_lock lock(m_mutex);
        if (!opened) {
            if (m_phase == Phase::Opening)
                refuseLocked(opened.error().message);
            return;
        }
        if (m_phase != Phase::Opening) {
            // The socket went before anybody learnt the session's id.
            lock.unlock();
            (void)m_services.work.registry().close(m_userId, opened->sessionId);
            return;
        }
        m_session = opened->session;
        m_sessionId = opened->sessionId;
        m_phase = Phase::Ready;
        m_socket->send(readyFrame(m_sessionId));
        lock.unlock();

        // Outside the lock: attaching may call back at once.
        std::weak_ptr<Stream> weak = shared_from_this();
        OutputStream callbacks;
        callbacks.onOutput = [weak] {
            if (auto stream = weak.lock())
                stream->pump();
        };
        callbacks.onEnded = [weak](EndReason reason) {
            if (auto stream = weak.lock())
                stream->ended(reason);
        };
        const StreamId id = opened->session->attachStream(std::move(callbacks));

        lock.lock();
        if (m_phase != Phase::Ready) {
            opened->session->detachStream(id);
            return;
        }
        m_streamId = id;
        for (const ClientFrame &frame : m_early)
            applyLocked(frame);
        m_early.clear();
        lock.unlock();
        pump();
    }

    void keepEarlyLocked(ClientFrame frame)
    {
        if (const auto *input = std::get_if<InputFrame>(&frame))
            m_earlyBytes += input->input.size();
        m_earlyBytes += sizeof(ClientFrame);
        if (m_earlyBytes > MaxEarlyBytes) {
            refuseLocked(TooMuchEarlyInput);
            return;
        }
        m_early.push_back(std::move(frame));
    }

    void applyLocked(const ClientFrame &frame)
    {
        if (m_endReason)
            return; // the closed frame is on its way
        Expected<void> applied;
        if (const auto *input = std::get_if<InputFrame>(&frame))
            applied = m_session->write(input->input);
        else if (const auto *resize = std::get_if<ResizeFrame>(&frame))
            applied = m_session->resize(resize->size);
        if (!applied)
            sendErrorLocked(applied.error().message);
    }

    // An error about one frame. A client that keeps sending bad frames and reads nothing gets no more of
    // them once as much is queued as output may queue.
    void sendErrorLocked(const std::string &message)
    {
        if (m_socket->bufferedBytes() < MaxSocketBacklog)
            m_socket->send(errorFrame(message));
    }

    void ended(EndReason reason)
    {
        {
            std::lock_guard lock(m_mutex);
            m_endReason = reason;
        }
        pump();
    }

    // Moves output from the session to the socket while the socket keeps up; once the session has ended
    // and everything went out, says so and closes.
    void pump()
    {
        std::unique_lock lock(m_mutex);
        if (m_phase != Phase::Ready || m_streamId == 0)
            return;
        while (m_socket->bufferedBytes() < MaxSocketBacklog) {
            const std::string output = m_session->takeStreamOutput(m_streamId);
            if (output.empty())
                break;
            m_socket->send(outputFrame(output));
        }
        if (!m_endReason || m_socket->bufferedBytes() >= MaxSocketBacklog || m_session->bufferedBytes() > 0)
            return;
        m_socket->send(closedFrame(*m_endReason));
        m_socket->close();
        m_phase = Phase::Over;
        m_session->detachStream(m_streamId);
        const std::string userId = m_userId;
        const std::string sessionId = m_sessionId;
        lock.unlock();
        // Ended and fully read: nothing is left for REST either.
        if (auto registry = m_registry.lock())
            (void)registry->close(userId, sessionId);
    }

    void onClosed()
    {
        std::lock_guard lock(m_mutex);
        if (m_session && m_streamId != 0)
            m_session->detachStream(m_streamId); // the session stays, for REST
        m_phase = Phase::Over;
        m_session.reset();
        m_early.clear();
    }

    void refuseLocked(const std::string &message)
    {
        log::info("terminal_stream_refused",
                  {{"user", m_userId.empty() ? "-" : m_userId},
                   {"connection", m_target.connectionId.substr(0, 64)},
                   {"reason", message}});
        m_socket->send(errorFrame(message));
        m_socket->close();
        m_phase = Phase::Over;
    }

    TerminalServices m_services;
    std::weak_ptr<TerminalRegistry> m_registry;
    const std::shared_ptr<WebSocketConnection> m_socket;
    const Target m_target;
    const std::string m_clientAddress;

    std::mutex m_mutex; // guards the fields below
    Phase m_phase = Phase::AwaitingAuth;
    std::string m_userId;
    std::vector<ClientFrame> m_early;
    std::size_t m_earlyBytes = 0;
    std::shared_ptr<TerminalSession> m_session;
    std::string m_sessionId;
    StreamId m_streamId = 0;
    std::optional<EndReason> m_endReason;
};

} // namespace

void addTerminalStream(Router &router, TerminalServices services)
{
    router.addWebSocket(
        "/ws/terminal",
        [services](const HttpRequest &request, std::shared_ptr<WebSocketConnection> socket) {
            std::make_shared<Stream>(services, std::move(socket), targetOf(request), request.clientAddress)
                ->start();
        },
        FrameLimit);
}

} // namespace brivane::server::terminal
