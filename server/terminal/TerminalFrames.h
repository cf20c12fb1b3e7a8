#pragma once

#include "core/Expected.h"
#include "terminal/TerminalTypes.h"

#include <string>
#include <string_view>
#include <variant>

namespace brivane::server::terminal {

// The terminal stream's frames: one JSON object per text frame, with a string `type`.

// From the client.
struct AuthFrame
{
    std::string token;
};
struct InputFrame
{
    std::string input;
};
struct ResizeFrame
{
    TerminalSize size;
};
using ClientFrame = std::variant<AuthFrame, InputFrame, ResizeFrame>;

// Strict: anything but an object with a known `type` and fields of the right types is refused with a
// message that says what is wrong (code INVALID_ARGUMENT, or INVALID_JSON when it does not parse).
Expected<ClientFrame> decodeClientFrame(std::string_view text);

// From the service.
std::string authRequiredFrame();
std::string readyFrame(std::string_view sessionId);
// Bytes that are not UTF-8 become U+FFFD.
std::string outputFrame(std::string_view output);
std::string errorFrame(std::string_view message);
std::string closedFrame(EndReason reason);

} // namespace brivane::server::terminal
