/*
 * Holds the workbench in a stacked layout for its whole life and adds a compact layout beside it
 * only while reported widths fall in the compact range.
 */
#include "compact/SignedInWorkspace.h"

#include "compact/CompactLayout.h"
#include "widgets/WindowWidthWatch.h"
#include "workbench/Workbench.h"
#include "workbench/state/WorkbenchBreakpoints.h"

#include <QStackedLayout>

namespace brivane::client {

SignedInWorkspace::SignedInWorkspace(ClientServices &services, const WorkbenchSlots &views, QWidget *parent)
    : QWidget(parent), m_services(services), m_views(views), m_stack(new QStackedLayout(this)),
      m_workbench(new Workbench(services, views, this))
{
    setObjectName(QStringLiteral("signedInWorkspace"));
    m_stack->addWidget(m_workbench);
    new WindowWidthWatch(this, [this](int width) { fitWindowWidth(width); });
}

CompactLayout *SignedInWorkspace::compactLayout() const
{
    return m_compact.data();
}

void SignedInWorkspace::fitWindowWidth(int width)
{
    const bool compact = usesCompactLayout(width);
    // Acts only when the width crosses the line; further widths on the same side change nothing.
    if (compact && !m_compact) {
        m_compact = new CompactLayout(m_services, m_views, this);
        m_stack->addWidget(m_compact);
        m_stack->setCurrentWidget(m_compact);
    } else if (!compact && m_compact) {
        // The workbench is made current before the compact layout is deleted; the QPointer then
        // reads null, so the next narrow width builds a fresh one.
        m_stack->setCurrentWidget(m_workbench);
        delete m_compact.data();
    }
}

} // namespace brivane::client
