#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace brivane::client {

class SignOutReset;

// The kinds of context a tag carries; their names are what messages and stored drafts use.
enum class InputTagType { File, Custom, TerminalSelection, Project };
QString inputTagTypeName(InputTagType type); // "file", "custom", "terminal-selection", "project"

// One piece of context collected for the assistant's next message.
struct InputTag
{
    QString id; // "tag_{ms}_{five base-36 characters}"
    QString label;
    QString fullContent;
    InputTagType type = InputTagType::Custom;
    qint64 addedAt = 0; // ms since the epoch

    bool operator==(const InputTag &) const = default;
};

// Which terminal session of which connection the assistant's commands in one conversation go to.
struct TerminalBinding
{
    QString chatSessionId;
    QString terminalSessionId;
    QString connectionId;
    QString connectionName;
    QString host;
    int port = 22;
    QString username;
    qint64 boundAt = 0;

    bool operator==(const TerminalBinding &) const = default;
};

// What the bound terminal's connection is, as the caller knows it.
struct TerminalBindingFacts
{
    QString connectionId;
    QString connectionName;
    QString host;
    int port = 22;
    QString username;
};

// Context the terminal, the file browser, the file editor and the chat panel collect for the assistant,
// and the conversations' terminal bindings. Nothing of it is stored; a sign-out empties it.
class ChatContextStore : public QObject
{
    Q_OBJECT
public:
    // Between tags in one message: a blank line, "---", a blank line.
    static inline const QString TAG_SEPARATOR = QStringLiteral("\n\n---\n\n");

    struct State
    {
        std::optional<TerminalBinding> activeBinding;
        QHash<QString, TerminalBinding> bindings; // by chat session id
        QList<InputTag> inputTags;                 // in the order added
    };
    using Clock = std::function<qint64()>;

    // With a reset, the store empties itself on every sign-out.
    explicit ChatContextStore(SignOutReset *reset = nullptr, QObject *parent = nullptr);
    ~ChatContextStore() override;

    const State &state() const { return m_state; }

    bool bindTerminal(const QString &chatSessionId, const QString &terminalSessionId,
                      const TerminalBindingFacts &facts);
    void unbindTerminal(const QString &chatSessionId);
    // The new tag's id.
    QString addInputTag(const QString &label, const QString &fullContent, InputTagType type);
    void removeInputTag(const QString &id);
    void clearInputTags();
    void reset();

    void setClock(Clock clock) { m_clock = std::move(clock); }

Q_SIGNALS:
    void changed();

private:
    State m_state;
    Clock m_clock;
    std::function<void()> m_leaveReset;
};

} // namespace brivane::client
