#pragma once

#include "settings/AuditEntry.h"

#include <QFrame>

class QLabel;

namespace brivane::client {

class WorkbenchLook;

// One audit entry: the result badge, the action in bold, the time at the right, the user, connection and
// address line, and the detail with its line breaks.
class AuditCard : public QFrame
{
    Q_OBJECT
public:
    AuditCard(const WorkbenchLook &look, const AuditEntry &entry, QWidget *parent = nullptr);

    void render();

    QLabel *badge() const { return m_badge; }
    QLabel *detail() const { return m_detail; }

private:
    const WorkbenchLook &m_look;
    AuditEntry m_entry;
    QLabel *m_badge;
    QLabel *m_action;
    QLabel *m_time;
    QLabel *m_identity;
    QLabel *m_detail;
};

} // namespace brivane::client
