#pragma once

#include <libssh/libssh.h>

#include <cstdint>
#include <functional>

namespace brivane::server::ssh {

// Work for a link's own thread; it gets the link's session.
using LinkTask = std::function<void(ssh_session)>;

// Code that lives on a link, such as a shell channel whose output must be read as it arrives.
// `onActivity` runs on the link's thread after every wake-up (incoming traffic, a posted task, and at least
// every 200 ms); it must not block, and returns false to be dropped. `onLinkClosed` runs (on the link's
// thread, or at once on the caller's when the link is already gone) if the link ends while the watch is
// still registered: every channel of the session is freed right after it.
struct LinkWatch
{
    std::function<bool(ssh_session)> onActivity;
    std::function<void()> onLinkClosed;
};

using WatchId = std::uint64_t;

} // namespace brivane::server::ssh
