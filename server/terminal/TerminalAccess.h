#pragma once

#include "core/Expected.h"
#include "terminal/TerminalRegistry.h"
#include "terminal/TerminalRoutes.h"

#include <string>

// Opening a session, shared by the REST call and the stream.
namespace brivane::server::terminal {

struct OpenRequest
{
    std::string userId;
    std::string connectionId;
    TerminalSize size;
    InitialOutput initial = InitialOutput::Wait;
    std::string clientAddress;
};

// Checks that the connection is the user's and has a live link, opens the session and writes the audit
// entry (a refusal for a connection of theirs too). Waits on the network: worker threads only.
Expected<OpenedTerminal> openTerminal(const TerminalServices &services, const OpenRequest &request);

} // namespace brivane::server::terminal
