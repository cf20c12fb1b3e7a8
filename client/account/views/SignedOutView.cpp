/*
 * Stacks the locked preview and the sign-in screen so both fill the view, with the screen kept on
 * top. On each resize both take the whole area, and the preview is softened only above 767 px.
 */
#include "views/SignedOutView.h"

#include "views/LockedPreview.h"
#include "views/SignInScreen.h"

namespace brivane::client {

SignedOutView::SignedOutView(AccountStore &account, const LanguageStore &language, const ThemeStore &themes,
                             QWidget *parent)
    : QWidget(parent)
    , m_preview(new LockedPreview(themes, language, this))
    , m_screen(new SignInScreen(account, language, themes, this))
{
    setObjectName(QStringLiteral("signedOutView"));
    m_screen->raise();
}

void SignedOutView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the wide arrangement sees the preview through a frosted backdrop.
    m_preview->setSoftened(width() > SignInScreen::COMPACT_MAX_WIDTH);
    m_preview->setGeometry(rect());
    m_screen->setGeometry(rect());
}

} // namespace brivane::client
