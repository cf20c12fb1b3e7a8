/*
 * Parses and derives absolute remote paths by splitting text on '/', keeping only real segments
 * and joining them back, so every RemotePath built here holds the normalized form. parse, child
 * and join check their input and fail with InvalidArgument, refusing ".." and NUL instead of
 * resolving them. name, parent and contains work on the stored text alone, with rfind and a prefix
 * comparison.
 */
#include "files/RemotePath.h"

#include "files/FileCodes.h"

#include <vector>

namespace brivane::server::files {

namespace {

// Splits on every '/' and keeps empty pieces: "/a//b/" gives "", "a", "", "b", "". Because the
// loop runs while start <= size, text ending in '/' yields a final empty piece, and "" yields one
// empty piece.
std::vector<std::string_view> segmentsOf(std::string_view text)
{
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Past the last '/' find returns npos, so min clamps the end of the last piece to the
        // text's size.
        const std::size_t end = std::min(text.find('/', start), text.size());
        segments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

// Each segment gets a leading '/', so {"a","b"} gives "/a/b" and the result never ends in '/'.
std::string joined(const std::vector<std::string_view> &segments)
{
    if (segments.empty())
        return "/";
    std::string text;
    for (const auto segment : segments) {
        text += '/';
        text += segment;
    }
    return text;
}

// Appends each segment to `kept`, dropping "" and "."; false at a "..".
bool applySegments(std::vector<std::string_view> &kept, std::string_view text)
{
    for (const auto segment : segmentsOf(text)) {
        if (segment == "..")
            return false;
        if (!segment.empty() && segment != ".")
            kept.push_back(segment);
    }
    return true;
}

Failure parentSegment(std::string_view text)
{
    return failure(codes::InvalidArgument, "A remote path cannot contain \"..\": " + std::string(text));
}

} // namespace

// Example: "/a/./b//" keeps "a" and "b" and becomes "/a/b"; "/" keeps nothing and becomes the
// root; "/a/../b" fails.
Expected<RemotePath> RemotePath::parse(std::string_view text)
{
    if (text.empty())
        return failure(codes::InvalidArgument, "A remote path is required");
    if (text.find('\0') != std::string_view::npos)
        return failure(codes::InvalidArgument, "A remote path cannot contain a NUL character");
    if (text.front() != '/')
        return failure(codes::InvalidArgument, "The remote path must be absolute: " + std::string(text));
    std::vector<std::string_view> kept;
    if (!applySegments(kept, text))
        return parentSegment(text);
    return RemotePath(joined(kept));
}

std::string RemotePath::name() const
{
    // Every stored text starts with '/', so rfind always finds one; for the root this is
    // substr(1), the empty name.
    return m_text.substr(m_text.rfind('/') + 1);
}

RemotePath RemotePath::parent() const
{
    const std::size_t slash = m_text.rfind('/');
    // "/a/b" has its last '/' at 2 and gives "/a"; "/a" and "/" have it at 0 and give the root.
    return slash == 0 ? RemotePath() : RemotePath(m_text.substr(0, slash));
}

Expected<RemotePath> RemotePath::child(std::string_view name) const
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return failure(codes::InvalidArgument, "Not a valid file name: " + std::string(name));
    }
    // The root is handled apart so that its child is "/x", not "//x".
    return RemotePath(isRoot() ? "/" + std::string(name) : m_text + "/" + std::string(name));
}

Expected<RemotePath> RemotePath::join(std::string_view relative) const
{
    if (relative.find('\0') != std::string_view::npos)
        return failure(codes::InvalidArgument, "A remote path cannot contain a NUL character");
    if (!relative.empty() && relative.front() == '/')
        return failure(codes::InvalidArgument, "Expected a relative path: " + std::string(relative));
    // An empty relative gives this same path; "a/./b" joined to "/x" gives "/x/a/b".
    std::vector<std::string_view> kept;
    // m_text is already normalized, so this only copies its segments and never meets a "..".
    applySegments(kept, m_text);
    if (!applySegments(kept, relative))
        return parentSegment(relative);
    return RemotePath(joined(kept));
}

bool RemotePath::contains(const RemotePath &other) const
{
    if (isRoot() || other.m_text == m_text)
        return true;
    // The '/' after the prefix keeps "/ab" out of "/a" while "/a/b" is inside; an equal text was
    // handled above, and a shorter one is never inside.
    return other.m_text.size() > m_text.size() && other.m_text.compare(0, m_text.size(), m_text) == 0 &&
        other.m_text[m_text.size()] == '/';
}

} // namespace brivane::server::files
