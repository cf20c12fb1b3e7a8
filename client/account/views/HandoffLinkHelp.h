#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace brivane::client {

// Shown while the browser reports the sign-in but no corvane:// link has reached the app: what is probably
// wrong (the link handler is not registered), how to fix it, and a field for the link the web page shows.
// It only shows what it is given; the sign-in screen decides what a pasted link does.
class HandoffLinkHelp : public QWidget
{
    Q_OBJECT
public:
    struct Content
    {
        QString title;
        QString hint;
        QString fieldLabel;
        QString buttonLabel;
        QString rejected; // empty: the last link was not refused
    };

    // What registers the app's .desktop file as the handler of corvane:// links.
    static constexpr const char *REGISTER_COMMAND =
        "xdg-mime default brivane.desktop x-scheme-handler/corvane";
    // At least as wide as the narrow arrangement's column allows, so that a centred column is laid out at the
    // width its wrapped texts were measured for.
    static constexpr int PREFERRED_WIDTH = 320;

    explicit HandoffLinkHelp(QWidget *parent = nullptr);

    QSize sizeHint() const override;

    void setContent(const Content &content);
    void clearLink();

    QLineEdit *linkField() const { return m_field; }
    QPushButton *submitButton() const { return m_button; }
    QLabel *rejectedNote() const { return m_rejected; }

Q_SIGNALS:
    void linkSubmitted(const QString &link);

private:
    void submit();

    QLabel *m_title = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_command = nullptr;
    QLabel *m_fieldLabel = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_button = nullptr;
    QLabel *m_rejected = nullptr;
};

} // namespace brivane::client
