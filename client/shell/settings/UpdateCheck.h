#pragma once

#include "profile/UpdateRoutine.h"

#include <QObject>
#include <QString>

#include <functional>

namespace brivane::client {

// The about section's update check. It outlives the dialog, so a check started before closing shows its
// outcome at the next opening.
class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    using Routine = std::function<UpdateResult()>;

    struct State
    {
        bool checking = false;
        std::optional<UpdateResult> outcome; // of the last finished check
    };

    explicit UpdateCheck(Routine routine, QObject *parent = nullptr);

    const State &state() const { return m_state; }

    // Clears the last outcome and runs the routine once the event loop has shown the check running.
    // Does nothing while a check runs.
    void start();

Q_SIGNALS:
    void changed();

private:
    Routine m_routine;
    State m_state;
};

// The line shown for an outcome: "none", "installed", "unsupported", or the failure text after
// "Failed to check for updates: ".
QString updateMessage(const UpdateResult &outcome, const std::function<QString(const QString &key)> &text);

} // namespace brivane::client
