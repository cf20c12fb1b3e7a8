#pragma once

#include "model/AssistantTypes.h"

#include <QWidget>

class QPushButton;

namespace brivane::client {

struct AssistantViewContext;
class WrappingText;

// One step of a run on the timeline: the dot in the badge colour, kind, badge and number; the tool box
// with its details; the action card of a step that carries a request; and the step's own output.
class StepView : public QWidget
{
    Q_OBJECT
public:
    StepView(const AssistantViewContext &context, const RunStep &step, bool detailsShown = false,
             QWidget *parent = nullptr);

    const RunStep &step() const { return m_step; }
    bool detailsShown() const { return m_detailsShown; }
    void setDetailsShown(bool shown);

private:
    void renderDetailsToggle();

    const AssistantViewContext &m_context;
    RunStep m_step;
    bool m_detailsShown = false;
    QPushButton *m_detailsToggle = nullptr;
    WrappingText *m_details = nullptr;
};

} // namespace brivane::client
