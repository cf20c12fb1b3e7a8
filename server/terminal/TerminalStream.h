#pragma once

#include "terminal/TerminalRoutes.h"

namespace brivane::server::terminal {

// GET /ws/terminal?connectionId=…&cols=…&rows=… — the terminal stream, one session per socket.
//
// The service speaks first with `auth_required`; the client's first frame must be `auth` with its access
// token (never in the URL), within a time limit. Then the session opens on the caller's connection and
// `ready` names it; `output` frames carry the shell's output as it comes, `input` and `resize` frames from
// the client are applied in order, and `closed` (with the reason) ends it. A refusal is one `error` frame
// followed by the close. Output is taken from the session only while the socket's queue is short, so a
// slow client holds the shell back instead of growing a buffer. A socket that goes away leaves its session
// to REST until it idles out.
void addTerminalStream(Router &router, TerminalServices services);

} // namespace brivane::server::terminal
