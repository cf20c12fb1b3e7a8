/*
 * Runs the update routine on request and holds what the about section shows: whether a check is
 * running and the outcome of the last finished one. start emits changed twice, first on entering
 * the checking state and then with the outcome. updateMessage turns an outcome into its translated
 * line.
 */
#include "settings/UpdateCheck.h"

#include <QTimer>

namespace brivane::client {

UpdateCheck::UpdateCheck(Routine routine, QObject *parent) : QObject(parent), m_routine(std::move(routine))
{
}

void UpdateCheck::start()
{
    if (m_state.checking)
        return;
    m_state.checking = true;
    m_state.outcome.reset();
    Q_EMIT changed();
    // The routine waits on the host; the button must read "Checking..." before it does.
    QTimer::singleShot(0, this, [this] {
        m_state.outcome = m_routine ? m_routine() : UpdateResult {QStringLiteral("unsupported"), {}, {}};
        m_state.checking = false;
        Q_EMIT changed();
    });
}

QString updateMessage(const UpdateResult &outcome, const std::function<QString(const QString &key)> &text)
{
    if (outcome.status == QLatin1String("none"))
        return text(QStringLiteral("updateNone"));
    if (outcome.status == QLatin1String("installed"))
        return text(QStringLiteral("updateInstalled"));
    if (outcome.status == QLatin1String("unsupported"))
        return text(QStringLiteral("updateUnsupported"));
    // Any status besides the three known ones counts as a failure and shows the routine's own
    // message.
    return text(QStringLiteral("updateFailed")) + QStringLiteral(": ") + outcome.message;
}

} // namespace brivane::client
