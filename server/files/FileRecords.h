#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brivane::server::files {

// One entry of a directory listing.
struct RemoteEntry
{
    std::string name;
    std::string path;
    bool directory = false; // also for a symbolic link to a directory
    std::optional<std::uint64_t> size; // files only
    std::optional<std::uint64_t> modifiedAt; // ms since the epoch, when the host says
};

struct DirectoryListing
{
    std::string rootPath = "/";
    std::string homePath;
    std::string currentPath;
    std::vector<RemoteEntry> items; // directories first, then by name
};

struct FileContent
{
    std::string content; // "" for a binary file
    bool binary = false;
    bool truncated = false;
    bool notUtf8 = false; // some bytes were not UTF-8 and stand as U+FFFD in `content`
    std::uint64_t size = 0; // the whole file
    std::optional<std::uint64_t> modifiedAt; // ms since the epoch, when the host says
};

// What a save compares to find a file changed since it was read.
struct FileFacts
{
    std::uint64_t size = 0;
    std::optional<std::uint64_t> modifiedAt; // ms since the epoch
};

struct ContentChunk
{
    std::string content;
    bool truncated = false; // more text follows
    bool notUtf8 = false;
};

} // namespace brivane::server::files
