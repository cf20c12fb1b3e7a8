#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <span>
#include <string_view>

namespace brivane::host {

namespace embedded {
struct Blob;
struct Entry;
} // namespace embedded

// One file of the table, still compressed.
struct AssetRef
{
    std::string_view path;
    const unsigned char *compressed;
    std::size_t compressedSize;
    std::size_t size;
};

// The files carried inside the executable, looked up by absolute path ("/logo.png").
class AssetTable
{
public:
    AssetTable(std::span<const embedded::Blob> blobs, std::span<const embedded::Entry> entries);

    // The table generated from assets/ at build time.
    static const AssetTable &builtIn();

    std::optional<AssetRef> find(std::string_view path) const;
    // The decompressed bytes, or an error naming the path when it is not in the table.
    Result<QByteArray> read(std::string_view path) const;

    std::size_t entryCount() const { return m_entries.size(); }
    std::size_t storedCopies() const { return m_blobs.size(); }
    std::span<const embedded::Entry> entries() const { return m_entries; }

    // The MIME type that follows from a path's extension.
    static QString mimeTypeFor(std::string_view path);

private:
    std::span<const embedded::Blob> m_blobs;
    std::span<const embedded::Entry> m_entries;
};

} // namespace brivane::host
