#pragma once

#include "model/AssistantTypes.h"
#include "views/TextCopy.h"

namespace brivane::client {

class MarkdownCache;
class RuntimeProfile;
class WorkbenchLook;

// What every message, step and card view draws and acts with. The owner (the conversation view, or the
// chat panel) keeps it alive as long as its views; the handler's identity never changes.
struct AssistantViewContext
{
    const WorkbenchLook &look;
    const RuntimeProfile &profile; // links open only through its opener
    MarkdownCache &markdown;
    ActionHandler actionHandler;
    ClipboardWriter clipboard = writeSystemClipboard;
};

} // namespace brivane::client
