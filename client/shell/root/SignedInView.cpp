/*
 * A centred greeting with the signed-in user's shown name above a sign-out button; the greeting
 * refreshes on every account change.
 */
#include "root/SignedInView.h"

#include "i18n/LanguageStore.h"
#include "root/ClientServices.h"
#include "session/AccountStore.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brivane::client {

SignedInView::SignedInView(ClientServices &services, QWidget *parent)
    : QWidget(parent), m_services(services), m_greeting(new QLabel(this))
{
    setObjectName(QStringLiteral("signedIn"));
    auto *layout = new QVBoxLayout(this);
    // Stretches above and below keep the greeting and button vertically centred.
    layout->addStretch();
    m_greeting->setAlignment(Qt::AlignCenter);
    m_greeting->setTextFormat(Qt::PlainText);
    layout->addWidget(m_greeting);
    auto *signOut = new QPushButton(services.language().t(QStringLiteral("logout")), this);
    signOut->setObjectName(QStringLiteral("signOut"));
    layout->addWidget(signOut, 0, Qt::AlignCenter);
    layout->addStretch();
    // Sign-out goes through the account store; which view follows is decided by whoever listens to
    // its change signal.
    connect(signOut, &QPushButton::clicked, this, [this] { m_services.account().logout(); });
    connect(&services.account(), &AccountStore::changed, this, &SignedInView::refresh);
    refresh();
}

void SignedInView::refresh()
{
    const auto &user = m_services.account().state().user;
    // With no user record the greeting is left empty.
    m_greeting->setText(user ? user->shownName() : QString());
}

} // namespace brivane::client
