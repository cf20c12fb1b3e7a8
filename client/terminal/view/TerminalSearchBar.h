#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;
class QToolButton;

namespace brivane::client {

// The small find bar over a terminal: the query, the match count, previous/next and close.
// Enter goes to the previous (older) match, Shift+Enter to the next, Escape closes.
class TerminalSearchBar : public QFrame
{
    Q_OBJECT
public:
    explicit TerminalSearchBar(QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QString query() const;
    void setTexts(const QString &placeholder, const QString &previous, const QString &next,
                  const QString &close);
    // "3 of 12", or the no-matches text; empty while there is no query.
    void setStatus(const QString &status);
    void setColors(const QColor &background, const QColor &foreground, const QColor &border);

Q_SIGNALS:
    void queryChanged(const QString &query);
    void previousRequested();
    void nextRequested();
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_field;
    QLabel *m_status;
    QToolButton *m_previous;
    QToolButton *m_next;
    QToolButton *m_close;
};

} // namespace brivane::client
