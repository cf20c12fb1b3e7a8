/*
 * Swaps a signed-out view and a signed-in view in one stacked layout as the account store reports
 * changes, starting the connection heartbeat on sign-in and refetching the user whenever a new
 * token appears.
 */
#include "root/ApplicationRoot.h"

#include "api/ApiClient.h"
#include "keychain/KeychainStatus.h"
#include "profile/RuntimeProfile.h"
#include "root/ClientServices.h"
#include "session/AccountStore.h"
#include "store/ConnectionStore.h"
#include "views/SignInScreen.h"
#include "views/SignedOutView.h"

#include <QStackedLayout>

namespace brivane::client {

ApplicationRoot::ApplicationRoot(ClientServices &services, std::function<QWidget *(ClientServices &)> signedInView,
                                 QWidget *parent)
    : QWidget(parent), m_services(services), m_makeSignedInView(std::move(signedInView)), m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("root"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    services.setPromptParent(this);
    // The returned stop function is kept and called from the destructor.
    m_stopListening = services.account().listenForAuthCallbacks();
    connect(&services.account(), &AccountStore::changed, this, &ApplicationRoot::follow);
    // Run once so the first view matches the account state at start-up.
    follow();
}

ApplicationRoot::~ApplicationRoot()
{
    m_services.connections().stopHeartbeat();
    if (m_stopListening)
        m_stopListening();
}

void ApplicationRoot::follow()
{
    const AccountStore::State &account = m_services.account().state();
    ConnectionStore &connections = m_services.connections();
    // Each branch runs only on a transition, so repeated change signals with the same sign-in
    // state leave the current view alone.
    if (account.isAuthenticated && !m_signedIn) {
        connections.markAllDisconnected();
        connections.startHeartbeat();
        if (m_signedOut) {
            m_stack->removeWidget(m_signedOut);
            // deleteLater waits for the event loop, so a view whose own handler led to this change
            // is not destroyed while that handler still runs.
            m_signedOut->deleteLater();
            m_signedOut = nullptr;
        }
        m_signedIn = m_makeSignedInView(m_services);
        m_stack->addWidget(m_signedIn);
        m_stack->setCurrentWidget(m_signedIn);
    } else if (!account.isAuthenticated && !m_signedOut) {
        // The sign-out reset has already stopped the heartbeat and emptied the stores.
        if (m_signedIn) {
            m_stack->removeWidget(m_signedIn);
            m_signedIn->deleteLater();
            m_signedIn = nullptr;
        }
        m_signedOut = new SignedOutView(m_services.account(), m_services.language(), m_services.themes());
        // The sign-in screen is told when the host bridge reports no keychain available.
        m_signedOut->screen()->setKeychainUnavailable(
            !KeychainStatus::query(m_services.profile().hostBridge()).available);
        m_stack->addWidget(m_signedOut);
        m_stack->setCurrentWidget(m_signedOut);
    }

    // A new or changed token refreshes the user record.
    // (Remembered first: fetchMe reports its progress through the same change signal.)
    const bool tokenChanged = account.token && !account.token->isEmpty() && account.token != m_lastToken;
    m_lastToken = account.token;
    if (tokenChanged)
        m_services.account().fetchMe();
}

void ApplicationRoot::unload()
{
    m_services.connections().sendLiveConnectionDisconnects();
}

} // namespace brivane::client
