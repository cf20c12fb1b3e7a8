#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace brivane::client {

class ClientServices;
class SignedOutView;

// The client's one view in the window: the sign-in screen over the locked preview while nobody is
// signed in, the signed-in view otherwise. It starts and stops what only makes sense while signed in.
class ApplicationRoot : public QWidget
{
    Q_OBJECT
public:
    // signedInView builds what a signed-in user sees; the root owns it.
    ApplicationRoot(ClientServices &services, std::function<QWidget *(ClientServices &)> signedInView,
                    QWidget *parent = nullptr);
    ~ApplicationRoot() override;

    // The window is going away: best-effort requests that must still reach the service.
    void unload();

private:
    void follow();

    ClientServices &m_services;
    std::function<QWidget *(ClientServices &)> m_makeSignedInView;
    QStackedLayout *m_stack;
    SignedOutView *m_signedOut = nullptr;
    QWidget *m_signedIn = nullptr;
    std::function<void()> m_stopListening;
    std::optional<QString> m_lastToken;
};

} // namespace brivane::client
