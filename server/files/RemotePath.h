#pragma once

#include "core/Expected.h"

#include <string>
#include <string_view>

namespace brivane::server::files {

// A path on the remote host: always absolute, "/"-separated, without empty, "." or ".." segments and without
// a trailing "/" (except the root itself). A ".." is refused rather than resolved by text: when the segment
// before it is a symbolic link, the host would take it somewhere else than the text says.
class RemotePath
{
public:
    // The root, "/".
    RemotePath() = default;

    // Fails for an empty or relative path, one with a ".." segment, and one that holds a NUL byte.
    static Expected<RemotePath> parse(std::string_view text);

    const std::string &text() const { return m_text; }
    bool isRoot() const { return m_text == "/"; }
    // The last segment; "" for the root.
    std::string name() const;
    // The root is its own parent.
    RemotePath parent() const;
    // One more segment: `name` must be a plain entry name (not empty, ".", "..", and without "/" or NUL).
    Expected<RemotePath> child(std::string_view name) const;
    // A relative path below this one ("a/b/c.txt"); a ".." segment is refused.
    Expected<RemotePath> join(std::string_view relative) const;
    // True for this path itself and every path below it.
    bool contains(const RemotePath &other) const;

    friend bool operator==(const RemotePath &, const RemotePath &) = default;
    friend auto operator<=>(const RemotePath &, const RemotePath &) = default;

private:
    explicit RemotePath(std::string text) : m_text(std::move(text)) { }

    std::string m_text = "/";
};

} // namespace brivane::server::files
