#pragma once

#include "views/FilePrompts.h"

namespace brivane::client {

class AppSettingsStore;
class ChatContextStore;
class ConnectionStore;
class FileBrowserStore;
class LanguageStore;
class ThemeStore;
class TransferQueue;

// What the file views work with. Everything outlives them.
struct FileViewContext
{
    FileBrowserStore &store;
    ConnectionStore &connections;
    LanguageStore &language;
    ThemeStore &themes;
    AppSettingsStore &settings;
    ChatContextStore *context = nullptr; // "Add to ops context" is offered only with one
    FilePrompts prompts;
    TransferQueue *transfers = nullptr; // drops upload and entries download only with one
};

} // namespace brivane::client
