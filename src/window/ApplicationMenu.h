#pragma once

class QMainWindow;

namespace brivane::host {

struct AppIdentity;

// The standard menus (application, File, Edit, View, Window, Help) with the Linux desktop's shortcuts.
// The Edit items act on the focused text widget only, never on a terminal.
void installApplicationMenu(QMainWindow &window, const AppIdentity &identity);

} // namespace brivane::host
