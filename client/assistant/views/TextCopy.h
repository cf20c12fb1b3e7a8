#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace brivane::client {

// Puts a text on the clipboard; false when it could not be written.
using ClipboardWriter = std::function<bool(const QString &text)>;

// The system clipboard: writes the text, then reads it back, since a platform without a clipboard (or one
// another program holds) drops the write silently.
bool writeSystemClipboard(const QString &text);

// What a copy button shows after a press: "copied" or "failed" for 1500 ms, then idle again.
class CopyFeedback : public QObject
{
    Q_OBJECT
public:
    enum class State { Idle, Copied, Failed };

    static constexpr int kShownMs = 1500;

    explicit CopyFeedback(QObject *parent = nullptr);

    // Writes the text through `writer` and shows the outcome.
    void copy(const ClipboardWriter &writer, const QString &text);
    State state() const { return m_state; }

Q_SIGNALS:
    void changed();

private:
    void setState(State state);

    State m_state = State::Idle;
    QTimer m_reset;
};

} // namespace brivane::client
