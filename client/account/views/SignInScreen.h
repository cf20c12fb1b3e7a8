#pragma once

#include "session/AccountStore.h"
#include "views/HandoffLinkHelp.h"
#include "views/SignInCard.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace brivane::client {

class LanguageStore;
class ThemeStore;

// The modal sign-in dialog over the locked preview: a translucent backdrop over the whole area and the
// dialog's card, in two columns when wider than 767 px and as a single full-height column otherwise. Its
// one action starts the desktop hand-off; the screen cancels that hand-off when it goes away.
class SignInScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int COMPACT_MAX_WIDTH = 767;

    struct State
    {
        std::optional<QString> localError;
        bool waiting = false;
    };

    SignInScreen(AccountStore &account, const LanguageStore &language, const ThemeStore &themes,
                 QWidget *parent = nullptr);
    ~SignInScreen() override;

    const State &state() const { return m_state; }
    bool compact() const;
    // The text of the error box: the screen's own error, else the account store's.
    QString errorMessage() const;
    SignInCard *card() const { return m_card; }
    HandoffLinkHelp *linkHelp() const { return m_linkHelp; }
    // Where the card sits, in this widget's coordinates.
    QRect cardGeometry() const;

    // What the sign-in button does.
    void startSignIn();
    // Without a usable keychain the sign-in lasts for this run only; the screen says so.
    void setKeychainUnavailable(bool unavailable);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void cancelHandoff();
    void handoffTimedOut(quint64 handoff, const QString &message);
    void submitPastedLink(const QString &link);
    void ensureArrangement();
    void placeCard();
    void render();

    AccountStore &m_account;
    const LanguageStore &m_language;
    const ThemeStore &m_themes;
    State m_state;
    AccountStore::Cancel m_cancelHandoff;
    quint64 m_handoffCount = 0;
    bool m_keychainUnavailable = false;
    QPointer<SignInCard> m_card;
    QPointer<HandoffLinkHelp> m_linkHelp;
    bool m_pastedLinkRejected = false;
};

} // namespace brivane::client
