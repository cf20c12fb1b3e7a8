/*
 * A non-empty key is looked up through the look; otherwise the literal is shown as it is.
 */
#include "views/StepText.h"

#include "widgets/WorkbenchLook.h"

namespace brivane::client {

QString StepText::resolve(const WorkbenchLook &look) const
{
    return key.isEmpty() ? literal : look.t(key);
}

} // namespace brivane::client
