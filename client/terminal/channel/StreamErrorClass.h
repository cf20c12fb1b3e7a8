#pragma once

#include <QString>

namespace brivane::client {

// What an `error` frame of the terminal stream means, by its message.
enum class StreamErrorClass {
    SignInExpired, // the token or the sign-in: the user is signed out
    LinkDown,      // the SSH link under the session is down: the message is the reason
    SessionGone,   // the session does not exist or was closed
    Other,         // shown in the terminal after `ready`; before it, the stream gives way to REST
};

StreamErrorClass classifyStreamError(const QString &message);

} // namespace brivane::client
