#pragma once

namespace brivane::client {

// Tells Qt's accessibility layer that the sign-in screen is a modal dialog and that the locked preview is
// decoration to be skipped. Safe to call any number of times.
void installAccountViewsAccessibility();

} // namespace brivane::client
