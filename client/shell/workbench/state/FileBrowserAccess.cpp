/*
 * Records the active connection and emits changed only when the id really differs, so repeated
 * requests stay silent.
 */
#include "workbench/state/FileBrowserAccess.h"

namespace brivane::client {

void DetachedFileBrowser::switchConnection(const QString &connectionId)
{
    if (m_activeConnectionId == connectionId)
        return;
    m_activeConnectionId = connectionId;
    Q_EMIT changed();
}

} // namespace brivane::client
