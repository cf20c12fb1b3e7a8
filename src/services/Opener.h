#pragma once

#include <QUrl>

#include <functional>

namespace brivane::host {

class HostBridge;

// Hands a URL to the desktop (the system browser, the mail program, the file manager). True when the
// system took it.
using UrlOpener = std::function<bool(const QUrl &url)>;

// True for the only URLs the page may have opened outside the window: mailto:, tel:, http: and https:.
bool isExternallyOpenable(const QUrl &url);

// Registers "opener.open_url" and "opener.reveal_item_in_dir". An empty opener means QDesktopServices.
void registerOpener(HostBridge &bridge, UrlOpener open = {});

} // namespace brivane::host
