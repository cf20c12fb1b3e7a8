#include "session/AccountStore.h"

#include "api/ApiClient.h"
#include "api/ServiceSession.h"
#include "api/SignOutReset.h"
#include "bridge/HostBridge.h"
#include "i18n/LanguageStore.h"
#include "profile/RuntimeProfile.h"
#include "storage/KeyValueStorage.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

namespace brivane::client {

// One polling loop; cancelled by its hand-off or by a new one.
struct AccountStore::Poll
{
    QString requestId;
    TimeoutHandler onTimeout;
    bool cancelled = false;
    QPointer<QNetworkReply> inFlight;

    void cancel()
    {
        cancelled = true;
        if (inFlight)
            inFlight->abort();
    }
};

struct AccountStore::Handoff
{
    std::shared_ptr<Poll> poll;
};

namespace {

const QString kTimedOut = QStringLiteral("Brivane Web sign-in timed out. Please try again.");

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
    if (const auto stored = m_storage.get(USER_KEY)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            m_state.user = UserProfile{document.object()};
        else
            (void)m_storage.remove(USER_KEY);
    }
    m_api.session().setSessionExpiredHandler([this] {
        runExpiryListeners();
        m_api.signOutReset().run(SignOutReset::Cause::EXPIRED);
    });
    m_leaveSignOutReset = m_api.signOutReset().add({{}, [this] {
                                                        (void)m_storage.remove(USER_KEY);
                                                        update([](State &s) { s = State{}; });
                                                    }});
}

AccountStore::~AccountStore()
{
    m_leaveSignOutReset();
    if (m_handoff)
        m_handoff->poll->cancel();
}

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
    if (!complete)
        fetchMe();
}

void AccountStore::logout()
{
    // The reset revokes the token on the service, drops it, and clears this store with the others.
    m_api.signOutReset().run(SignOutReset::Cause::OWN);
}

void AccountStore::clearError()
{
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
    if (!self)
        co_return false;
    if (acceptSignIn(envelope))
        co_return true;
    if (envelope.code == ApiEnvelope::NETWORK_ERROR) {
        const QString base = m_profile.serviceBaseUrl();
        failSignIn(m_language.t(QStringLiteral("authNetworkErrorWithUrl"),
                                {{QStringLiteral("url"), base.isEmpty() ? QStringLiteral("/") : base}}));
    } else {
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
    const auto listeners = m_expiryListeners;
    for (const auto &[id, listener] : listeners) {
        try {
            listener();
        } catch (...) {
            qWarning("[account] a session-expiry listener failed");
        }
    }
}

QString AccountStore::newHandoffRequestId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

AccountStore::Cancel AccountStore::startDesktopHandoff(const QString &language, TimeoutHandler onTimeout)
{
    if (m_handoff)
        m_handoff->poll->cancel();
    const QString requestId = newHandoffRequestId();
    auto handoff = std::make_shared<Handoff>();
    m_handoff = handoff;
    pollDesktopSession(requestId, [this, handoff, onTimeout](const QString &message) {
        if (m_handoff == handoff)
            m_handoff.reset();
        if (onTimeout)
            onTimeout(message);
    });
    m_profile.openExternalUrl(m_profile.desktopAuthPageUrl(language, requestId));

    QPointer<AccountStore> self(this);
    return [self, handoff] {
        handoff->poll->cancel();
        if (self && self->m_handoff == handoff)
            self->m_handoff.reset();
    };
}

AccountStore::Cancel AccountStore::pollDesktopSession(const QString &requestId, TimeoutHandler onTimeout)
{
    auto poll = std::make_shared<Poll>();
    poll->requestId = requestId;
    poll->onTimeout = std::move(onTimeout);
    if (m_handoff && !m_handoff->poll)
        m_handoff->poll = poll;
    runPoll(poll);
    return [poll] { poll->cancel(); };
}

QCoro::Task<> AccountStore::runPoll(std::shared_ptr<Poll> poll)
{
    QPointer<AccountStore> self(this);
    const qint64 start = m_clock();
    QUrl url(m_profile.webBaseUrl());
    url.setPath(QStringLiteral("/api/corvane-server/auth/desktop-session"));
    url.setQuery(QStringLiteral("request_id=") + QString::fromLatin1(QUrl::toPercentEncoding(poll->requestId)));

    while (true) {
        if (!self || poll->cancelled || m_state.isAuthenticated)
            co_return;
        if (m_clock() - start > HANDOFF_LIMIT_MS) {
            poll->cancelled = true;
            if (poll->onTimeout)
                poll->onTimeout(kTimedOut);
            co_return;
        }

        if (m_api.isAllowed(url)) {
            QNetworkRequest request(url);
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
            request.setRawHeader("Cache-Control", "no-cache");
            QNetworkReply *reply = m_api.network().get(request);
            poll->inFlight = reply;
            // No time-out of its own, but the hand-off's limit still ends an attempt that hangs.
            QTimer limit;
            limit.setSingleShot(true);
            QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
            limit.start(int(std::max<qint64>(0, HANDOFF_LIMIT_MS - (m_clock() - start))) + 1);
            if (!reply->isFinished())
                co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
            limit.stop();
            reply->deleteLater();
            if (!self || poll->cancelled)
                co_return;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
            const QJsonValue code = body.value(QStringLiteral("code"));
            const QJsonObject data = body.value(QStringLiteral("data")).toObject();
            if (status >= 200 && status <= 299 && code.isDouble() && code.toDouble() == 0 &&
                data.contains(QStringLiteral("accessToken"))) {
                completeSignIn(data);
                co_return;
            }
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(m_pollIntervalMs));
    }
}

bool AccountStore::completeSignIn(const QJsonObject &result)
{
    QString token = result.value(QStringLiteral("accessToken")).toString();
    if (token.isEmpty())
        token = result.value(QStringLiteral("token")).toString();
    if (token.isEmpty())
        return false;
    const QString serverUrl = result.value(QStringLiteral("serverUrl")).toString();
    if (!serverUrl.isEmpty())
        (void)m_profile.setServiceBaseUrl(serverUrl);

    const QString email = result.value(QStringLiteral("email")).toString();
    QString displayName = result.value(QStringLiteral("displayName")).toString();
    if (displayName.isEmpty())
        displayName = email;
    const QString statusText = textOf(result.value(QStringLiteral("status")));
    bool numeric = false;
    const double status = statusText.toDouble(&numeric);
    const QJsonObject user{{"id", textOf(result.value(QStringLiteral("userId")))},
                           {"email", email},
                           {"displayName", displayName},
                           {"status", numeric ? status : 1.0}};
    if (m_handoff) {
        m_handoff->poll->cancel();
        m_handoff.reset();
    }
    applyServerToken(token, UserProfile{user});
    return true;
}

bool AccountStore::handleAuthCallbackUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    if (url.scheme() != QLatin1String("corvane") || url.host() != QLatin1String("auth") ||
        url.path() != QLatin1String("/callback"))
        return false;
    if (!m_handoff)
        return false;
    const QUrlQuery query(url);
    const QString token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    if (token.isEmpty())
        return false;
    QJsonObject result;
    for (const char *name : {"token", "serverUrl", "userId", "email", "displayName", "status"}) {
        const QString value = query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
        if (!value.isEmpty())
            result.insert(QLatin1String(name), value);
    }
    return completeSignIn(result);
}

AccountStore::Cancel AccountStore::listenForAuthCallbacks()
{
    host::HostBridge *bridge = m_profile.hostBridge();
    if (!bridge)
        return [] {};
    (void)bridge->invoke(QStringLiteral("deep_link.register"), {{QStringLiteral("scheme"), QStringLiteral("corvane")}});
    if (auto current = bridge->invoke(QStringLiteral("deep_link.get_current")); current && current->isArray()) {
        for (const QJsonValue &link : current->toArray())
            handleAuthCallbackUrl(link.toString());
    }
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
