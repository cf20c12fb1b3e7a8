#pragma once

#include <QWidget>

namespace brivane::client {

class AccountStore;
class LanguageStore;
class LockedPreview;
class SignInScreen;
class ThemeStore;

// What the window shows while nobody is signed in: the locked preview with the sign-in screen over it,
// both filling the view.
class SignedOutView : public QWidget
{
    Q_OBJECT
public:
    SignedOutView(AccountStore &account, const LanguageStore &language, const ThemeStore &themes,
                  QWidget *parent = nullptr);

    LockedPreview *preview() const { return m_preview; }
    SignInScreen *screen() const { return m_screen; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    LockedPreview *m_preview;
    SignInScreen *m_screen;
};

} // namespace brivane::client
