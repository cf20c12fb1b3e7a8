#include "session/AccountStore.h"

#include "api/ApiClient.h"
#include "api/ServiceSession.h"
#include "api/SignOutReset.h"
#include "bridge/HostBridge.h"
#include "i18n/LanguageStore.h"
#include "profile/RuntimeProfile.h"
#include "session/HandoffExchange.h"
#include "storage/KeyValueStorage.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

namespace brivane::client {

// One polling loop; cancelled by its hand-off or by a new one.
struct AccountStore::Poll
{
    QString requestId;
    TimeoutHandler onTimeout;
    bool cancelled = false;
    // Guarded pointer: it is null once the reply has been deleted, so cancel aborts only a reply
    // that still exists.
    QPointer<QNetworkReply> inFlight;

    void cancel()
    {
        cancelled = true;
        if (inFlight)
            inFlight->abort();
    }
};

// The current desktop hand-off: its request with the verifier, the poll attached to it, and the
// handler that is told once when it ends without a sign-in.
struct AccountStore::Handoff
{
    std::shared_ptr<Poll> poll;
    HandoffRequest request;
    TimeoutHandler onEnded;
    bool exchanging = false; // a link was taken; its code is being traded
};

namespace {

const QString kHandoffPath = QStringLiteral("/api/corvane-server/auth/desktop-session");

// Reads a JSON value as text, so ids and statuses may come as strings or numbers. A number is
// written with 17 significant digits, enough to keep a double exact, so 42 gives "42". Any other
// type gives an empty string.
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}

} // namespace

AccountStore::AccountStore(ApiClient &api, RuntimeProfile &profile, KeyValueStorage &storage,
                           LanguageStore &language, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_profile(profile)
    , m_storage(storage)
    , m_language(language)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_state.token = m_api.session().getAccessToken();
    m_state.isAuthenticated = m_state.token.has_value();
    // A stored user record that does not parse as a JSON object is removed, so the next start does
    // not try it again.
    if (const auto stored = m_storage.get(USER_KEY)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            m_state.user = UserProfile{document.object()};
        else
            (void)m_storage.remove(USER_KEY);
    }
    // Listeners run before the reset, so they can still see the signed-in state.
    m_api.session().setSessionExpiredHandler([this] {
        runExpiryListeners();
        m_api.signOutReset().run(SignOutReset::Cause::EXPIRED);
    });
    // Joins the sign-out reset: every cause drops the stored user and returns State to its
    // defaults. The returned function leaves the reset in the destructor.
    m_leaveSignOutReset = m_api.signOutReset().add({{}, [this] {
                                                        (void)m_storage.remove(USER_KEY);
                                                        update([](State &s) { s = State{}; });
                                                    }});
}

AccountStore::~AccountStore()
{
    m_leaveSignOutReset();
    // Cancelling aborts the poll's request, and the loop returns at its next check because its
    // guard pointer to the store is then null.
    if (m_handoff && m_handoff->poll)
        m_handoff->poll->cancel();
}

// All later state changes pass here, so each one emits changed exactly once.
void AccountStore::update(const std::function<void(State &)> &change)
{
    change(m_state);
    Q_EMIT changed();
}

void AccountStore::storeUser(const UserProfile &user)
{
    (void)m_storage.set(USER_KEY, QString::fromUtf8(QJsonDocument(user.fields).toJson(QJsonDocument::Compact)));
}

QCoro::Task<bool> AccountStore::fetchMe()
{
    // Without a token there is nothing to ask, and it returns false at once.
    if (!m_state.token)
        co_return false;
    update([](State &s) {
        s.loading = true;
        s.error.reset();
    });
    QPointer<AccountStore> self(this);
    // An answer for a token that has since been signed out or replaced is not this user's.
    const quint64 generation = m_api.session().generation();
    const ApiEnvelope envelope = co_await m_api.apiGet(QStringLiteral("/api/v1/auth/me"));
    // Ends without touching State when the store was destroyed or the session generation moved
    // while the call ran.
    if (!self || m_api.session().generation() != generation)
        co_return false;
    if (envelope.ok() && envelope.data.isObject()) {
        const UserProfile user{envelope.data.toObject()};
        storeUser(user);
        update([&](State &s) {
            s.user = user;
            s.isAuthenticated = true;
            s.loading = false;
        });
        co_return true;
    }
    // A failed call keeps a user already known and only clears loading. With no user at all it
    // signs out through logout, which the logout guard can still stop.
    if (m_state.user) {
        update([](State &s) {
            s.loading = false;
            s.error.reset();
        });
    } else {
        logout();
    }
    co_return false;
}

void AccountStore::applyServerToken(const QString &token, std::optional<UserProfile> user)
{
    m_api.session().setAccessToken(token);
    // Only a user with an e-mail counts as complete. Otherwise the profile already in State is
    // kept and fetchMe fills it in.
    const bool complete = user && !user->email().isEmpty();
    if (complete)
        storeUser(*user);
    update([&](State &s) {
        s.token = token;
        if (complete)
            s.user = user;
        s.isAuthenticated = true;
        s.loading = false;
        s.error.reset();
    });
    // The fetch runs unawaited; its result reaches State through update.
    if (!complete)
        fetchMe();
}

void AccountStore::logout()
{
    // A guard that returns false cancels the sign-out; with no guard set, the sign-out goes ahead.
    if (m_logoutGuard && !m_logoutGuard())
        return;
    // The reset revokes the token on the service, drops it, and clears this store with the others.
    m_api.signOutReset().run(SignOutReset::Cause::OWN);
}

void AccountStore::clearError()
{
    // Emits changed only when an error was actually set.
    if (m_state.error)
        update([](State &s) { s.error.reset(); });
}

QCoro::Task<ApiEnvelope> AccountStore::postSignIn(QString path, QJsonObject body)
{
    update([](State &s) {
        s.loading = true;
        s.error.reset();
    });
    co_return co_await m_api.apiPost(path, body);
}

bool AccountStore::acceptSignIn(const ApiEnvelope &envelope)
{
    // Succeeds only for an ok envelope whose data holds a non-empty accessToken. The token goes to
    // the session before State, so later calls carry it. On failure State is left untouched, and
    // the caller reports through failSignIn.
    const QJsonObject data = envelope.data.toObject();
    const QString token = data.value(QStringLiteral("accessToken")).toString();
    if (!envelope.ok() || token.isEmpty())
        return false;
    m_api.session().setAccessToken(token);
    const UserProfile user{data.value(QStringLiteral("user")).toObject()};
    storeUser(user);
    update([&](State &s) {
        s.token = token;
        s.user = user;
        s.isAuthenticated = true;
        s.loading = false;
    });
    return true;
}

void AccountStore::failSignIn(const QString &error)
{
    update([&](State &s) {
        s.error = error;
        s.loading = false;
    });
}

QCoro::Task<bool> AccountStore::login(const QString &email, const QString &password)
{
    QPointer<AccountStore> self(this);
    QJsonObject body;
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("password"), password);
    const ApiEnvelope envelope = co_await postSignIn(QStringLiteral("/api/v1/auth/login"), body);
    // The store may be gone after the call, and its members must not be touched then.
    if (!self)
        co_return false;
    if (acceptSignIn(envelope))
        co_return true;
    // A network failure names the service base URL, shown as "/" when none is set, so the user can
    // see where the call went.
    if (envelope.code == ApiEnvelope::NETWORK_ERROR) {
        const QString base = m_profile.serviceBaseUrl();
        failSignIn(m_language.t(QStringLiteral("authNetworkErrorWithUrl"),
                                {{QStringLiteral("url"), base.isEmpty() ? QStringLiteral("/") : base}}));
    } else {
        // Without an info text from the service, the message is the translated login label
        // followed by " failed".
        failSignIn(envelope.info.isEmpty() ? m_language.t(QStringLiteral("login")) + QStringLiteral(" failed")
                                           : envelope.info);
    }
    co_return false;
}

QCoro::Task<bool> AccountStore::googleLogin(const QString &credential)
{
    QPointer<AccountStore> self(this);
    QJsonObject body;
    body.insert(QStringLiteral("credential"), credential);
    const ApiEnvelope envelope = co_await postSignIn(QStringLiteral("/api/v1/auth/google"), body);
    if (!self)
        co_return false;
    if (acceptSignIn(envelope))
        co_return true;
    // Only en-US gets the English messages; every other language gets the second text of each
    // pair.
    const bool english = m_language.language() == QLatin1String("en-US");
    if (envelope.code == ApiEnvelope::NETWORK_ERROR)
        failSignIn(english ? QStringLiteral("Network error. Unable to use Google sign-in.")
                           : QStringLiteral("网络错误，无法使用 Google 登录"));
    else if (envelope.info.isEmpty())
        failSignIn(english ? QStringLiteral("Google sign-in failed") : QStringLiteral("Google 登录失败"));
    else
        failSignIn(envelope.info);
    co_return false;
}

AccountStore::Cancel AccountStore::onSessionExpired(std::function<void()> listener)
{
    // Ids only grow, so a Cancel removes only its own entry even after others were removed. The
    // Cancel does nothing once the store is gone.
    const int id = m_nextListenerId++;
    m_expiryListeners.append({id, std::move(listener)});
    QPointer<AccountStore> self(this);
    return [self, id] {
        if (self)
            self->m_expiryListeners.removeIf([id](const auto &entry) { return entry.first == id; });
    };
}

void AccountStore::runExpiryListeners()
{
    // Iterates over a copy, so a listener may cancel itself or others while the list runs. A
    // throwing listener is logged and the rest still run.
    const auto listeners = m_expiryListeners;
    for (const auto &[id, listener] : listeners) {
        try {
            listener();
        } catch (...) {
            qWarning("[account] a session-expiry listener failed");
        }
    }
}

HandoffRequest AccountStore::newHandoffRequestId()
{
    return HandoffRequest::create();
}

AccountStore::Cancel AccountStore::startDesktopHandoff(const QString &language, TimeoutHandler onTimeout)
{
    // A new hand-off replaces the old one, and ending the old one with an empty message keeps its
    // handler silent.
    if (m_handoff)
        endHandoff(m_handoff, {});
    auto handoff = std::make_shared<Handoff>();
    handoff->request = newHandoffRequestId();
    handoff->onEnded = std::move(onTimeout);
    m_handoff = handoff;
    // The poll attaches itself to m_handoff, which is set just above. The time-out handler holds
    // the hand-off weakly: the hand-off owns the poll, the poll owns this handler, and a strong
    // capture would keep them alive together.
    pollDesktopSession(handoff->request.requestId,
                       [this, weak = std::weak_ptr(handoff)](const QString &message) {
                           if (auto ended = weak.lock())
                               endHandoff(ended, message);
                       });
    m_profile.openExternalUrl(
        m_profile.desktopAuthPageUrl(language, handoff->request.requestId, handoff->request.challenge));

    QPointer<AccountStore> self(this);
    // The caller's cancel clears the handler first so it gets no message, then stops the poll.
    // endHandoff runs only while the store still exists.
    return [self, handoff] {
        handoff->onEnded = nullptr;
        handoff->poll->cancel();
        if (self)
            self->endHandoff(handoff, {});
    };
}

// Can run more than once: the handler is taken with exchange, so it runs at most once, and only
// for a non-empty message. The verifier is wiped as soon as the hand-off ends. Only the current
// hand-off resets m_handoff and the overdue flag; an older one ends without touching them.
void AccountStore::endHandoff(std::shared_ptr<Handoff> handoff, const QString &message)
{
    if (handoff->poll)
        handoff->poll->cancel();
    handoff->request.verifier.clear();
    const TimeoutHandler onEnded = std::exchange(handoff->onEnded, nullptr);
    if (m_handoff == handoff) {
        m_handoff.reset();
        setHandoffLinkOverdue(false);
    }
    if (onEnded && !message.isEmpty())
        onEnded(message);
}

void AccountStore::setHandoffLinkOverdue(bool overdue)
{
    // Emits changed only on a real change, since every ready round repeats the same value.
    if (m_handoffLinkOverdue == overdue)
        return;
    m_handoffLinkOverdue = overdue;
    Q_EMIT changed();
}

QUrl AccountStore::handoffEndpoint() const
{
    // The endpoint is on the web site, not the API service: the web base URL with its path
    // replaced and any query or fragment dropped.
    QUrl url(m_profile.webBaseUrl());
    url.setPath(kHandoffPath);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

AccountStore::Cancel AccountStore::pollDesktopSession(const QString &requestId, TimeoutHandler onTimeout)
{
    auto poll = std::make_shared<Poll>();
    poll->requestId = requestId;
    poll->onTimeout = std::move(onTimeout);
    // Attaches only to a hand-off that has no poll yet. Called on its own, it runs a poll that
    // only its Cancel, a sign-in or the limit stops.
    if (m_handoff && !m_handoff->poll)
        m_handoff->poll = poll;
    runPoll(poll);
    return [poll] { poll->cancel(); };
}

// The site answers "pending", "ready" or "expired", never the sign-in itself.
QCoro::Task<> AccountStore::runPoll(std::shared_ptr<Poll> poll)
{
    QPointer<AccountStore> self(this);
    const qint64 start = m_clock();
    QUrl url = handoffEndpoint();
    url.setQuery(QStringLiteral("request_id=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(poll->requestId)));
    const auto timeOut = [&] {
        // Marks the poll cancelled before telling the handler, so the loop cannot report twice.
        poll->cancelled = true;
        if (poll->onTimeout)
            poll->onTimeout(m_language.t(QStringLiteral("desktopAuthTimedOut")));
    };
    // Until the browser has opened the page the site does not know the id and answers "expired"; that
    // counts only once the id has been seen.
    bool known = false;
    std::optional<qint64> readySince;

    while (true) {
        // Stops quietly once the store is gone, the poll is cancelled, or a user has signed in by
        // any route.
        if (!self || poll->cancelled || m_state.isAuthenticated)
            co_return;
        // Example: with a start at 0 and HANDOFF_LIMIT_MS 300000, a check at 300001 times out, and
        // the handler gets the translated time-out message.
        if (m_clock() - start > HANDOFF_LIMIT_MS) {
            timeOut();
            co_return;
        }

        // An address the API client does not allow is never called; the loop just waits and checks
        // again until the limit.
        if (m_api.isAllowed(url)) {
            QNetworkRequest request(url);
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
            // Cookies are neither sent nor stored, and redirects are not followed, so the poll
            // reaches only the endpoint itself.
            request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
            request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                 QNetworkRequest::ManualRedirectPolicy);
            request.setRawHeader("Cache-Control", "no-cache");
            QNetworkReply *reply = m_api.network().get(request);
            poll->inFlight = reply;
            // No time-out of its own, but the hand-off's limit still ends an attempt that hangs.
            QTimer limit;
            limit.setSingleShot(true);
            QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
            // Runs out together with the hand-off's limit. At 50000 ms into the hand-off it is
            // 300000 - 50000 + 1 = 250001 ms; past the limit it is 1 ms. The abort ends the wait
            // as a finished reply.
            limit.start(int(std::max<qint64>(0, HANDOFF_LIMIT_MS - (m_clock() - start))) + 1);
            if (!reply->isFinished())
                co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
            limit.stop();
            reply->deleteLater();
            if (!self || poll->cancelled)
                co_return;
            // An unreadable body, or any state not handled below, gives no decision, and the loop
            // polls again.
            const QString state =
                QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("info")).toString();
            // Pending means the page is open but the user is not signed in yet; it restarts the
            // overdue clock.
            if (state == QLatin1String("pending")) {
                known = true;
                readySince.reset();
            } else if (state == QLatin1String("ready")) {
                known = true;
                if (!readySince)
                    readySince = m_clock();
                if (m_clock() - *readySince >= LINK_OVERDUE_MS && m_handoff && m_handoff->poll == poll)
                    setHandoffLinkOverdue(true);
            } else if (state == QLatin1String("expired") && known) {
                timeOut();
                co_return;
            }
        }
        // Waits the configured interval between rounds, also after a disallowed URL or a failed
        // request.
        co_await QCoro::sleepFor(std::chrono::milliseconds(m_pollIntervalMs));
    }
}

QCoro::Task<> AccountStore::runExchange(std::shared_ptr<Handoff> handoff, QString code)
{
    QPointer<AccountStore> self(this);
    // Set before any await, so a second link for the same hand-off is refused while the code is
    // traded. The poll stops and the overdue flag clears because the link has arrived.
    handoff->exchanging = true;
    if (handoff->poll)
        handoff->poll->cancel();
    setHandoffLinkOverdue(false);
    const HandoffExchange::Answer answer = co_await HandoffExchange::run(
        m_api, handoffEndpoint(), handoff->request.requestId, code, handoff->request.verifier);
    // A hand-off that was replaced or ended during the exchange takes no result.
    if (!self || m_handoff != handoff)
        co_return;
    if (answer.outcome == HandoffExchange::Outcome::SignedIn) {
        // A refused result ends the hand-off with its own message.
        completeSignIn(answer.result);
        co_return;
    }
    // A refused exchange and a failed one both end the hand-off with the same message.
    endHandoff(handoff, m_language.t(QStringLiteral("desktopAuthExchangeFailed")));
}

bool AccountStore::completeSignIn(const QJsonObject &result)
{
    // The token may come as accessToken or as token. Without either, the result is refused with no
    // message.
    QString token = result.value(QStringLiteral("accessToken")).toString();
    if (token.isEmpty())
        token = result.value(QStringLiteral("token")).toString();
    if (token.isEmpty())
        return false;
    const QString serverUrl = result.value(QStringLiteral("serverUrl")).toString();
    if (!serverUrl.isEmpty()) {
        // A service outside the build's allow-list would receive the token with every call.
        const QUrl url(serverUrl.trimmed());
        // The scheme is compared in lower case. A refusal shows the message in State and ends the
        // current hand-off with it.
        const QString scheme = url.scheme().toLower();
        if ((scheme != u"http" && scheme != u"https") || !m_api.isAllowed(url)) {
            const QString message = m_language.t(QStringLiteral("desktopAuthServerRefused"),
                                                 {{QStringLiteral("url"), serverUrl}});
            failSignIn(message);
            if (m_handoff)
                endHandoff(m_handoff, message);
            return false;
        }
        (void)m_profile.setServiceBaseUrl(serverUrl);
    }

    const QString email = result.value(QStringLiteral("email")).toString();
    QString displayName = result.value(QStringLiteral("displayName")).toString();
    if (displayName.isEmpty())
        displayName = email;
    // Status may come as a number or a numeric string, so "3" gives 3; anything else, or no
    // status, gives 1. The display name falls back to the e-mail.
    const QString statusText = textOf(result.value(QStringLiteral("status")));
    bool numeric = false;
    const double status = statusText.toDouble(&numeric);
    const QJsonObject user {{"id", textOf(result.value(QStringLiteral("userId")))},
                            {"email", email},
                            {"displayName", displayName},
                            {"status", numeric ? status : 1.0}};
    // The hand-off ends with no message before the token is applied, so its handler reports no
    // failure for a sign-in that succeeded.
    if (m_handoff)
        endHandoff(m_handoff, {});
    // An empty e-mail makes the user incomplete, and applyServerToken then fetches the profile.
    applyServerToken(token, UserProfile {user});
    return true;
}

bool AccountStore::handleAuthCallbackUrl(const QString &text)
{
    // StrictMode rejects malformed text, and trimming lets a pasted link carry surrounding spaces.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    if (url.scheme() != QLatin1String("corvane") || url.host() != QLatin1String("auth") ||
        url.path() != QLatin1String("/callback"))
        return false;
    // With no pending hand-off, or one already trading its code, the link is ignored.
    if (!m_handoff || m_handoff->exchanging)
        return false;
    const QUrlQuery query(url);
    // The old form that carried the token itself is not accepted any more.
    if (query.hasQueryItem(QStringLiteral("token")))
        return false;
    const QString requestId = query.queryItemValue(QStringLiteral("request_id"), QUrl::FullyDecoded);
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // The link must name the current request id and carry a code, so a link from an older hand-off
    // fails here.
    if (requestId != m_handoff->request.requestId || code.isEmpty())
        return false;
    // The exchange runs unawaited; true means only that it has started.
    runExchange(m_handoff, code);
    return true;
}

AccountStore::Cancel AccountStore::listenForAuthCallbacks()
{
    host::HostBridge *bridge = m_profile.hostBridge();
    // Without a host bridge there are no system links, and the returned Cancel does nothing.
    if (!bridge)
        return [] {};
    (void)bridge->invoke(QStringLiteral("deep_link.register"), {{QStringLiteral("scheme"), QStringLiteral("corvane")}});
    // Links already present, such as one that launched the app, are handled first. Each goes
    // through the same checks, so without a pending hand-off they are dropped.
    if (auto current = bridge->invoke(QStringLiteral("deep_link.get_current")); current && current->isArray()) {
        for (const QJsonValue &link : current->toArray())
            handleAuthCallbackUrl(link.toString());
    }
    // Later links come as deep_link.new_links events carrying an array of strings. The connection
    // is tied to this store, and the returned Cancel removes it.
    const auto connection = QObject::connect(bridge, &host::HostBridge::hostEvent, this,
                                             [this](const QString &name, const QJsonValue &payload) {
                                                 if (name != QLatin1String("deep_link.new_links"))
                                                     return;
                                                 for (const QJsonValue &link : payload.toArray())
                                                     handleAuthCallbackUrl(link.toString());
                                             });
    return [connection] { QObject::disconnect(connection); };
}

} // namespace brivane::client
