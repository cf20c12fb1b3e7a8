#pragma once

#include "Result.h"

#include <QString>

namespace brivane::host {

// Where the running instance listens: "instance" in a folder only this user can enter,
// $XDG_RUNTIME_DIR/brivane when that is set, else brivane-<uid> in the temporary folder. The folder is
// created (mode 0700) when missing; one that is not a plain folder of this user is refused, because
// whoever controls it could stand in for the running instance.
Result<QString> instanceSocketPath();

} // namespace brivane::host
