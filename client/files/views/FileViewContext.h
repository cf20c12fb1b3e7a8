#pragma once

#include "views/FilePrompts.h"

namespace brivane::client {

class AppSettingsStore;
class ChatContextStore;
class ConnectionStore;
class FileBrowserStore;
class LanguageStore;
class ThemeStore;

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
};

} // namespace brivane::client
