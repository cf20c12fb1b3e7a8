#pragma once

class QMainWindow;

namespace brivane::host {

struct AppIdentity;

// The standard menus (application, File, Edit, View, Window, Help) with their standard shortcuts.
// The Edit items act on whichever widget has the keyboard focus.
void installApplicationMenu(QMainWindow &window, const AppIdentity &identity);

} // namespace brivane::host
