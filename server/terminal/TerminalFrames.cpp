/*
 * Parses client frames from JSON text into the ClientFrame variant, and builds the service's
 * outgoing frames as compact JSON. Decoding checks the object first, then its string type, then
 * the fields that type needs, and returns the first problem it finds. An unknown type is refused
 * with its name cut short.
 */
#include "terminal/TerminalFrames.h"

#include <nlohmann/json.hpp>

namespace brivane::server::terminal {

namespace {

using nlohmann::json;

std::string dump(const json &frame)
{
    // Indent -1 keeps the frame on one line. The replace handler turns bytes that are not valid
    // UTF-8 into U+FFFD instead of throwing, which outputFrame relies on for raw terminal output.
    return frame.dump(-1, ' ', false, json::error_handler_t::replace);
}

Failure invalid(std::string message)
{
    return failure(server::codes::InvalidArgument, std::move(message));
}

Expected<std::string> stringField(const json &frame, const char *type, const char *name)
{
    const auto found = frame.find(name);
    if (found == frame.end() || !found->is_string())
        return invalid(std::string("A ") + type + " frame needs the text field \"" + name + "\"");
    return found->get<std::string>();
}

Expected<int> cellsField(const json &frame, const char *name)
{
    const auto found = frame.find(name);
    if (found == frame.end() || !found->is_number_integer())
        return invalid(std::string("A resize frame needs the whole number \"") + name + "\"");
    // The value is read as 64-bit so that a huge integer is range-checked before it is narrowed to
    // int; zero and negatives fail the same check.
    const auto value = found->get<std::int64_t>();
    if (value < 1 || value > MaxTerminalCells)
        return invalid(std::string("\"") + name + "\" must be between 1 and " +
                       std::to_string(MaxTerminalCells));
    return static_cast<int>(value);
}

} // namespace

Expected<ClientFrame> decodeClientFrame(std::string_view text)
{
    // With exceptions off, text that does not parse yields a discarded value instead of throwing.
    const json frame = json::parse(text, nullptr, false);
    if (frame.is_discarded())
        return failure(server::codes::InvalidJson, "A frame must be one JSON object");
    if (!frame.is_object())
        return invalid("A frame must be one JSON object");
    const auto type = frame.find("type");
    if (type == frame.end() || !type->is_string())
        return invalid("A frame needs the text field \"type\"");
    const std::string &name = type->get_ref<const std::string &>();

    if (name == "auth") {
        auto token = stringField(frame, "auth", "token");
        if (!token)
            return token.error();
        // An empty token is refused, while an empty input frame is accepted.
        if (token->empty())
            return invalid("An auth frame needs a non-empty \"token\"");
        return ClientFrame {AuthFrame {std::move(token.value())}};
    }
    if (name == "input") {
        auto input = stringField(frame, "input", "input");
        if (!input)
            return input.error();
        return ClientFrame {InputFrame {std::move(input.value())}};
    }
    if (name == "resize") {
        // cols is checked before rows, so a frame wrong in both reports only cols.
        const auto cols = cellsField(frame, "cols");
        if (!cols)
            return cols.error();
        const auto rows = cellsField(frame, "rows");
        if (!rows)
            return rows.error();
        return ClientFrame {ResizeFrame {TerminalSize {cols.value(), rows.value()}}};
    }
    // Only the first 40 bytes of an unknown type go into the message, keeping the reply short
    // whatever the client sent.
    constexpr std::size_t shownLength = 40;
    return invalid("Unknown frame type \"" + name.substr(0, shownLength) + "\"");
}

std::string authRequiredFrame()
{
    return dump(json {{"type", "auth_required"}});
}

std::string readyFrame(std::string_view sessionId)
{
    return dump(json {{"type", "ready"}, {"sessionId", sessionId}});
}

std::string outputFrame(std::string_view output)
{
    return dump(json {{"type", "output"}, {"output", output}});
}

std::string errorFrame(std::string_view message)
{
    return dump(json {{"type", "error"}, {"message", message}});
}

std::string closedFrame(EndReason reason)
{
    return dump(json {{"type", "closed"}, {"reason", endReasonName(reason)}});
}

} // namespace brivane::server::terminal
