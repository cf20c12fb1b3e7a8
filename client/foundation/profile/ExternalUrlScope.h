#pragma once

#include <QUrl>

namespace brivane::client {

// The URLs that may leave the client for the system's handlers: "http:", "https:", "mailto:" and "tel:".
// Anything else (the client's own pages, files, other schemes) stays inside.
bool isExternalUrl(const QUrl &url);

} // namespace brivane::client
