#pragma once

#include "model/AssistantTypes.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace brivane::client {

// Turns a run's events, one at a time, into step records and the reply text. One translator serves one
// run: it numbers the steps and remembers which step each tool call id opened.
class RunEventTranslator
{
public:
    // Live: what a stream shows as it arrives. Replay: the steps of a stored run (no reply text, and an
    // action request always names its command as the step's content).
    enum class Mode { Live, Replay };

    struct Output
    {
        QList<RunStep> steps; // new steps and updates (only the changed fields present)
        std::optional<QString> text; // the whole reply text, when the event changed it
    };

    explicit RunEventTranslator(Mode mode = Mode::Live) : m_mode(mode) { }

    Output handle(const QJsonObject &event);
    // The body ended: a live run that emitted steps but neither an answer nor a failure was cut off, and
    // says so in the request's language.
    Output finish(const QString &preferredLanguage);

    const QString &replyText() const { return m_replyText; }
    int stepCount() const { return m_counter; }

    static QString interruptionNotice(const QString &preferredLanguage);

private:
    Output translate(const QJsonObject &event);
    Output toolCall(const QJsonObject &event);
    Output toolResult(const QJsonObject &event);
    Output actionRequired(const QJsonObject &event);
    Output roundEnd(const QJsonObject &event);
    Output done(const QJsonObject &event);
    Output error(const QJsonObject &event);
    Output replaceText(const QString &text, std::optional<RunStep> step = std::nullopt);
    std::optional<int> knownStep(const QJsonObject &event) const;

    Mode m_mode;
    int m_counter = 0;
    QHash<QString, int> m_stepOfCall;
    QString m_replyText;
    bool m_doneSeen = false;
};

// The steps of a stored run, its events in order; updates of one step are merged into it.
QList<RunStep> replayRunEvents(const QList<QJsonObject> &events);

} // namespace brivane::client
