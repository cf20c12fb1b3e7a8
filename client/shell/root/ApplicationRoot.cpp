#include "root/ApplicationRoot.h"

#include "root/ClientServices.h"
#include "session/AccountStore.h"
#include "views/SignedOutView.h"

#include <QStackedLayout>

namespace brivane::client {

ApplicationRoot::ApplicationRoot(ClientServices &services, std::function<QWidget *(ClientServices &)> signedInView,
                                 QWidget *parent)
    : QWidget(parent), m_services(services), m_makeSignedInView(std::move(signedInView)), m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("root"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stopListening = services.account().listenForAuthCallbacks();
    connect(&services.account(), &AccountStore::changed, this, &ApplicationRoot::follow);
    follow();
}

ApplicationRoot::~ApplicationRoot()
{
    if (m_stopListening)
        m_stopListening();
}

void ApplicationRoot::follow()
{
    const AccountStore::State &account = m_services.account().state();
    if (account.isAuthenticated && !m_signedIn) {
        if (m_signedOut) {
            m_stack->removeWidget(m_signedOut);
            m_signedOut->deleteLater();
            m_signedOut = nullptr;
        }
        m_signedIn = m_makeSignedInView(m_services);
        m_stack->addWidget(m_signedIn);
        m_stack->setCurrentWidget(m_signedIn);
    } else if (!account.isAuthenticated && !m_signedOut) {
        if (m_signedIn) {
            m_stack->removeWidget(m_signedIn);
            m_signedIn->deleteLater();
            m_signedIn = nullptr;
        }
        m_signedOut = new SignedOutView(m_services.account(), m_services.language(), m_services.themes());
        m_stack->addWidget(m_signedOut);
        m_stack->setCurrentWidget(m_signedOut);
    }

    // A new or changed token refreshes the user record.
    if (account.token && !account.token->isEmpty() && account.token != m_lastToken)
        m_services.account().fetchMe();
    m_lastToken = account.token;
}

void ApplicationRoot::unload() {}

} // namespace brivane::client
