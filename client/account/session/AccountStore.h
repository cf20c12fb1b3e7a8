#pragma once

#include "api/ApiEnvelope.h"
#include "session/HandoffRequest.h"
#include "session/UserProfile.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;

namespace brivane::client {

class ApiClient;
class KeyValueStorage;
class LanguageStore;
class RuntimeProfile;

// Who is signed in, the operations that sign a user in and out, the central end of an expired
// sign-in, and the desktop hand-off: the user signs in on the service's web site in the browser, the
// site sends a one-time code in a corvane://auth/callback link, and the client trades it with the
// hand-off's proof key for the sign-in. The poll of the site only follows the hand-off's state.
class AccountStore : public QObject
{
    Q_OBJECT
public:
    static inline const QString USER_KEY = QStringLiteral("corvane_current_user");
    static constexpr qint64 HANDOFF_LIMIT_MS = 300000;
    static constexpr int POLL_INTERVAL_MS = 1500;
    // Signed in on the page this long without a link arriving: the link handler is probably missing.
    static constexpr qint64 LINK_OVERDUE_MS = 10000;

    struct State
    {
        std::optional<QString> token;
        std::optional<UserProfile> user;
        bool isAuthenticated = false;
        bool loading = false;
        std::optional<QString> error;
    };

    using Cancel = std::function<void()>;
    using TimeoutHandler = std::function<void(const QString &message)>;
    using Clock = std::function<qint64()>; // milliseconds

    // Reads the stored token and user record, and becomes the session-expired handler of the API client.
    AccountStore(ApiClient &api, RuntimeProfile &profile, KeyValueStorage &storage, LanguageStore &language,
                 QObject *parent = nullptr);
    ~AccountStore() override;

    const State &state() const { return m_state; }

    QCoro::Task<bool> fetchMe();
    void applyServerToken(const QString &token, std::optional<UserProfile> user = std::nullopt);
    // The user's own sign-out: the one sign-out reset, which also revokes the token on the service.
    void logout();
    // Asked before the user's own sign-out; false keeps the user signed in (unsaved work, for one).
    void setLogoutGuard(std::function<bool()> guard) { m_logoutGuard = std::move(guard); }
    void clearError();
    QCoro::Task<bool> login(const QString &email, const QString &password);
    QCoro::Task<bool> googleLogin(const QString &credential);

    // Listeners run in order of registration when the sign-in expires, before the sign-out.
    Cancel onSessionExpired(std::function<void()> listener);

    // `onTimeout` receives the message when the hand-off ends without a sign-in: out of time, or the code
    // or the result refused.
    Cancel startDesktopHandoff(const QString &language, TimeoutHandler onTimeout);
    static HandoffRequest newHandoffRequestId();
    Cancel pollDesktopSession(const QString &requestId, TimeoutHandler onTimeout);
    bool completeSignIn(const QJsonObject &result);
    // Takes the pending hand-off's link (from the system or pasted by the user) and starts the code exchange.
    bool handleAuthCallbackUrl(const QString &url);
    Cancel listenForAuthCallbacks();
    bool handoffPending() const { return m_handoff != nullptr; }
    // The web page reported the sign-in a while ago, but no link has arrived.
    bool handoffLinkOverdue() const { return m_handoffLinkOverdue; }

    // For tests: the time source of the hand-off limit and the pause between polls.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setPollInterval(int milliseconds) { m_pollIntervalMs = milliseconds; }

Q_SIGNALS:
    void changed();

private:
    struct Poll;
    struct Handoff;
    QCoro::Task<> runPoll(std::shared_ptr<Poll> poll);
    QCoro::Task<> runExchange(std::shared_ptr<Handoff> handoff, QString code);
    // Stops the hand-off; a non-empty message goes to its time-out handler.
    void endHandoff(std::shared_ptr<Handoff> handoff, const QString &message);
    void setHandoffLinkOverdue(bool overdue);
    QUrl handoffEndpoint() const;
    // The direct sign-in calls: loading while the call runs, then the answer taken or the error shown.
    QCoro::Task<ApiEnvelope> postSignIn(QString path, QJsonObject body);
    bool acceptSignIn(const ApiEnvelope &envelope);
    void failSignIn(const QString &error);
    void update(const std::function<void(State &)> &change);
    void storeUser(const UserProfile &user);
    void runExpiryListeners();

    ApiClient &m_api;
    RuntimeProfile &m_profile;
    KeyValueStorage &m_storage;
    LanguageStore &m_language;
    State m_state;
    std::shared_ptr<Handoff> m_handoff;
    bool m_handoffLinkOverdue = false;
    QList<std::pair<int, std::function<void()>>> m_expiryListeners;
    int m_nextListenerId = 0;
    Clock m_clock;
    int m_pollIntervalMs = POLL_INTERVAL_MS;
    std::function<void()> m_leaveSignOutReset;
    std::function<bool()> m_logoutGuard;
};

} // namespace brivane::client
