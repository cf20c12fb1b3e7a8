#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace brivane::client {

class ThemeStore;

// The body of the sign-in dialog in one of its two arrangements. It only shows what it is given; the
// sign-in screen owns the state and rebuilds the card when the arrangement changes.
//   TwoColumn:    identity and security notes on the left, the action column (360 px) on the right.
//   SingleColumn: a full-height panel with an accent top line; the identity row above one card that holds
//                 the action, the hint, the notes and the error.
class SignInCard : public QWidget
{
    Q_OBJECT
public:
    enum class Variant { TwoColumn, SingleColumn };

    static constexpr int MAX_WIDTH = 880;
    static constexpr int MIN_HEIGHT = 420;
    static constexpr int ACTION_COLUMN_WIDTH = 360;
    static constexpr int COLUMN_MAX_WIDTH = 360;
    static constexpr int COLUMN_PADDING = 24;

    struct Content
    {
        QString title;
        QString subtitle;
        QString securityTitle;
        QString securityBrowser;
        QString securityVault;
        QString hint;
        QString buttonLabel;
        bool buttonEnabled = true;
        QString error; // empty: no error box
        QString keychainNotice; // empty: no notice
    };

    SignInCard(Variant variant, const ThemeStore &themes, QWidget *parent = nullptr);

    Variant variant() const { return m_variant; }
    void setContent(const Content &content);

    QPushButton *signInButton() const { return m_button; }
    QLabel *errorBox() const { return m_error; }
    // Places a widget the screen owns under the error box; it moves to the next card on a rebuild.
    void setHandoffHelp(QWidget *help);

Q_SIGNALS:
    void signInClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildTwoColumns();
    void buildSingleColumn();
    QWidget *noteRow(QLabel *note);

    Variant m_variant;
    const ThemeStore &m_themes;
    QLabel *m_logo = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_securityTitle = nullptr;
    QLabel *m_browserNote = nullptr;
    QLabel *m_vaultNote = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_keychainNotice = nullptr;
    QPushButton *m_button = nullptr;
    QVBoxLayout *m_actionLayout = nullptr;
};

} // namespace brivane::client
