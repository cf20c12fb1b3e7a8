/*
 * Runs the sign-in dialog: it picks the card arrangement from its width, fills the card with
 * translated texts and the current state, and drives the desktop hand-off. The card's button leads
 * to startSignIn, which asks the account store for a hand-off and keeps its cancel function.
 * Changes in the account or language store re-render, while theme changes only repaint. Each
 * hand-off gets a number from m_handoffCount, and every cancel or new start raises it, so
 * callbacks from older hand-offs are dropped.
 */
#include "views/SignInScreen.h"

#include "i18n/LanguageStore.h"
#include "theme/ThemeStore.h"
#include "views/AccountViewsAccessibility.h"
#include "views/HandoffLinkHelp.h"
#include "views/SignInCard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace brivane::client {

namespace {

// The backdrop is a black-blue veil, darker in the single-column arrangement.
const QColor BACKDROP(2, 6, 23);
constexpr qreal BACKDROP_OPACITY = 0.56;
constexpr qreal COMPACT_BACKDROP_OPACITY = 0.64;
constexpr int WIDE_MARGIN = 32;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Draws 14 stacked rounded rectangles, each moved 8 px down and growing by 2 px per layer (spread
// 28 down to 2). Each layer adds alpha 5, so the shadow is darkest next to the card, where all the
// layers overlap, and fades outward.
void paintCardShadow(QPainter &painter, const QRect &card)
{
    painter.setPen(Qt::NoPen);
    constexpr int layers = 14;
    for (int i = layers; i > 0; --i) {
        const int spread = i * 2;
        painter.setBrush(QColor(0, 0, 0, 5));
        painter.drawRoundedRect(QRectF(card.adjusted(-spread, -spread + 8, spread, spread + 8)), 16 + spread,
                                16 + spread);
    }
}

} // namespace

SignInScreen::SignInScreen(AccountStore &account, const LanguageStore &language, const ThemeStore &themes,
                           QWidget *parent)
    : QWidget(parent)
    , m_account(account)
    , m_language(language)
    , m_themes(themes)
{
    installAccountViewsAccessibility();
    setObjectName(QStringLiteral("signInScreen"));
    setFocusPolicy(Qt::NoFocus);
    connect(&account, &AccountStore::changed, this, &SignInScreen::render);
    connect(&language, &LanguageStore::changed, this, &SignInScreen::render);
    connect(&themes, &ThemeStore::changed, this, qOverload<>(&QWidget::update));
    ensureArrangement();
}

SignInScreen::~SignInScreen()
{
    cancelHandoff();
}

bool SignInScreen::compact() const
{
    // 767 px and narrower gives the single column, while 768 px gives two columns.
    return width() <= COMPACT_MAX_WIDTH;
}

QString SignInScreen::errorMessage() const
{
    if (m_state.localError)
        return *m_state.localError;
    return m_account.state().error.value_or(QString());
}

void SignInScreen::startSignIn()
{
    m_account.clearError();
    m_state.localError.reset();
    m_pastedLinkRejected = false;
    cancelHandoff();
    m_state.waiting = true;
    render();

    // Numbers this hand-off. The callback carries the number, so a callback that fires after a
    // cancel or a newer start is ignored in handoffTimedOut.
    const quint64 handoff = ++m_handoffCount;
    QPointer<SignInScreen> self(this);
    AccountStore::Cancel cancel =
        m_account.startDesktopHandoff(m_language.language(), [self, handoff](const QString &message) {
            if (self)
                self->handoffTimedOut(handoff, message);
        });
    // A hand-off that already ended while starting keeps no cancel function.
    if (m_state.waiting && handoff == m_handoffCount)
        m_cancelHandoff = std::move(cancel);
}

void SignInScreen::handoffTimedOut(quint64 handoff, const QString &message)
{
    // A stale number means this hand-off was cancelled or replaced, so its timeout must not touch
    // the current state.
    if (handoff != m_handoffCount)
        return;
    m_cancelHandoff = nullptr;
    m_state.localError = message;
    m_state.waiting = false;
    render();
}

// A pasted link counts exactly like one the system hands over.
void SignInScreen::submitPastedLink(const QString &link)
{
    // The store's answer decides whether the rejection note shows. The field is cleared only for
    // an accepted link, so a rejected one stays there for editing.
    m_pastedLinkRejected = !m_account.handleAuthCallbackUrl(link);
    if (!m_pastedLinkRejected && m_linkHelp)
        m_linkHelp->clearLink();
    render();
}

void SignInScreen::cancelHandoff()
{
    // Raising the number first makes any pending callback of the current hand-off stale. exchange
    // empties the member before the call, so a call that comes back here finds nothing left to
    // cancel.
    ++m_handoffCount;
    if (AccountStore::Cancel cancel = std::exchange(m_cancelHandoff, nullptr))
        cancel();
}

QRect SignInScreen::cardGeometry() const
{
    return m_card ? m_card->geometry() : QRect();
}

void SignInScreen::ensureArrangement()
{
    const SignInCard::Variant wanted =
        compact() ? SignInCard::Variant::SingleColumn : SignInCard::Variant::TwoColumn;
    if (m_card && m_card->variant() == wanted)
        return;

    // Focus inside the old card is noted so that focus can go to the new card's button. The old
    // card is hidden and detached at once, so it no longer counts as a child, and is deleted once
    // control returns to the event loop.
    bool hadFocus = false;
    if (m_card) {
        hadFocus = m_card->isAncestorOf(QApplication::focusWidget());
        m_card->hide();
        m_card->deleteLater();
        m_card->setParent(nullptr);
    }
    m_card = new SignInCard(wanted, m_themes, this);
    connect(m_card, &SignInCard::signInClicked, this, &SignInScreen::startSignIn);
    // The help widget is made only once, with the screen as its parent, and each new card is given
    // that same widget.
    if (!m_linkHelp) {
        m_linkHelp = new HandoffLinkHelp(this);
        connect(m_linkHelp, &HandoffLinkHelp::linkSubmitted, this, &SignInScreen::submitPastedLink);
    }
    m_card->setHandoffHelp(m_linkHelp);
    render();
    placeCard();
    m_card->show();
    if (hadFocus)
        m_card->signInButton()->setFocus();
}

void SignInScreen::setKeychainUnavailable(bool unavailable)
{
    m_keychainUnavailable = unavailable;
    render();
}

void SignInScreen::placeCard()
{
    if (!m_card)
        return;
    if (m_card->variant() == SignInCard::Variant::SingleColumn) {
        const int panelWidth =
            std::min(width(), SignInCard::COLUMN_MAX_WIDTH + 2 * SignInCard::COLUMN_PADDING);
        // Example: a width of 700 gives a panel of min(700, 360 + 2 × 24 = 408) = 408 px, placed
        // at x = 146 and filling the full height.
        m_card->setGeometry((width() - panelWidth) / 2, 0, panelWidth, height());
        return;
    }
    // Example: a width of 1000 gives min(880, 1000 − 64) = 880 px at x = 60. The height is what
    // the card asks for at that width but never less than 420, and the top stays at 0 when the
    // screen is shorter than the card.
    const int cardWidth = std::min(SignInCard::MAX_WIDTH, width() - 2 * WIDE_MARGIN);
    const int wanted = m_card->hasHeightForWidth() ? m_card->heightForWidth(cardWidth)
                                                    : m_card->sizeHint().height();
    const int cardHeight = std::max(SignInCard::MIN_HEIGHT, wanted);
    m_card->setGeometry((width() - cardWidth) / 2, std::max(0, (height() - cardHeight) / 2), cardWidth,
                        cardHeight);
}

void SignInScreen::render()
{
    const QString label = m_language.t(key("loginDialogLabel"));
    if (accessibleName() != label)
        setAccessibleName(label);
    if (!m_card)
        return;
    const auto t = [this](const char *name) { return m_language.t(key(name)); };
    SignInCard::Content content;
    content.title = t("loginCardTitle");
    content.subtitle = t("loginSubtitle");
    content.securityTitle = t("desktopAuthSecurityTitle");
    content.securityBrowser = t("desktopAuthSecurityBrowser");
    content.securityVault = t("desktopAuthSecurityVault");
    content.hint = t("webLoginHint");
    content.buttonLabel = m_state.waiting ? t("processing") : t("continueWithCorVaneWeb");
    // The button is off while this hand-off is waiting or while the store is loading. That also
    // blocks the Enter key in keyPressEvent.
    content.buttonEnabled = !m_state.waiting && !m_account.state().loading;
    content.error = errorMessage();
    if (m_keychainUnavailable)
        content.keychainNotice = t("keychainUnavailableSignInNotice");
    m_card->setContent(content);
    if (m_linkHelp) {
        HandoffLinkHelp::Content help;
        help.title = t("desktopAuthLinkMissingTitle");
        help.hint = t("desktopAuthLinkMissingHint");
        help.fieldLabel = t("desktopAuthPasteLabel");
        help.buttonLabel = t("desktopAuthPasteButton");
        if (m_pastedLinkRejected)
            help.rejected = t("desktopAuthPasteRejected");
        m_linkHelp->setContent(help);
        // The paste help shows only while waiting on a hand-off that the store reports as overdue.
        m_linkHelp->setVisible(m_state.waiting && m_account.handoffLinkOverdue());
    }
    // New texts or an error box may change the card's height.
    placeCard();
}

void SignInScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor veil = BACKDROP;
    veil.setAlphaF(compact() ? COMPACT_BACKDROP_OPACITY : BACKDROP_OPACITY);
    painter.fillRect(rect(), veil);
    if (m_card && m_card->variant() == SignInCard::Variant::TwoColumn)
        paintCardShadow(painter, m_card->geometry());
}

void SignInScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ensureArrangement();
    // ensureArrangement returns early when the arrangement does not change, so the card is placed
    // again here to fit the new size.
    placeCard();
}

void SignInScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window hides spontaneously; the user may still finish in the browser.
    if (event->spontaneous())
        return;
    // Any other hide ends the hand-off and, if one was waiting, turns the button back from its
    // processing label.
    cancelHandoff();
    if (m_state.waiting) {
        m_state.waiting = false;
        render();
    }
}

void SignInScreen::keyPressEvent(QKeyEvent *event)
{
    // Return or Enter anywhere on the screen clicks the button, but only while it is enabled, so
    // the key takes the same path as a mouse click.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_card &&
        m_card->signInButton()->isEnabled()) {
        m_card->signInButton()->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace brivane::client
