#pragma once

#include "context/ChatContextStore.h"
#include "model/AssistantTypes.h"

#include <QList>
#include <QString>

#include <optional>

namespace brivane::client {

// The server a message is about, as the first line of what the service receives names it.
struct ServerFacts
{
    QString connectionId;
    QString name;
    QString host;
    int port = 22;
    QString username;
    bool connected = false;

    QString displayName() const; // its name, else its user name, else "SSH"
};

// Context the composer holds inline (a file, a folder, a selection): its whole content goes with the
// message like a context tag's.
struct InlineChip
{
    QString label;
    QString content;
    InputTagType type = InputTagType::Custom;
};

// What one send puts into the conversation and what the service receives.
struct ComposedMessage
{
    QString sent;
    QString displayed;
};

struct ComposeInput
{
    QString text; // the composer's text, trimmed
    QList<InlineChip> context; // the context tags and the composer's chips, in order
    QList<ImageAttachment> images;
    std::optional<ServerFacts> server;
};

ComposedMessage composeMessage(const ComposeInput &input);

// "512 B", "1.5 KB", "2.0 MB".
QString formatByteSize(qint64 bytes);

} // namespace brivane::client
