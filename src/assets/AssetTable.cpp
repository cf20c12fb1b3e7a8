/*
 * Serves files compiled into the executable from a table of path entries sorted by path, each
 * pointing at a Brotli-compressed blob that several entries may share. find() binary-searches the
 * entries and pairs the match with its blob, read() decompresses that blob into a buffer of the
 * recorded size, and mimeTypeFor() maps a path's extension to a content type.
 */
#include "assets/AssetTable.h"

#include "assets/EmbeddedAssetData.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace brivane::host {

AssetTable::AssetTable(std::span<const embedded::Blob> blobs, std::span<const embedded::Entry> entries)
    : m_blobs(blobs), m_entries(entries)
{
}

const AssetTable &AssetTable::builtIn()
{
    // Built once on the first call from the generated arrays; later calls return the same table.
    static const AssetTable table({embedded::blobs, embedded::blobCount},
                                  {embedded::entries, embedded::entryCount});
    return table;
}

std::optional<AssetRef> AssetTable::find(std::string_view path) const
{
    // Binary search, so the entries must be sorted by path; a miss lands on the next larger path
    // or on the end, and the exact comparison below rejects both.
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), path,
                                     [](const embedded::Entry &e, std::string_view p) { return e.path < p; });
    if (it == m_entries.end() || it->path != path)
        return std::nullopt;
    const embedded::Blob &blob = m_blobs[it->blob];
    return AssetRef{it->path, blob.data, blob.compressedSize, blob.size};
}

Result<QByteArray> AssetTable::read(std::string_view path) const
{
    const auto ref = find(path);
    if (!ref)
        return fail(QStringLiteral("asset not found: %1").arg(QString::fromUtf8(path.data(), qsizetype(path.size()))));
    QByteArray out(qsizetype(ref->size), Qt::Uninitialized);
    size_t outSize = ref->size;
    // The output buffer is sized to the recorded size, and any other decoded length counts as
    // corruption just as a decoder failure does.
    const auto status = BrotliDecoderDecompress(ref->compressedSize, ref->compressed, &outSize,
                                                reinterpret_cast<uint8_t *>(out.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || outSize != ref->size)
        return fail(QStringLiteral("asset %1 is corrupt").arg(QString::fromUtf8(path.data(), qsizetype(path.size()))));
    return out;
}

QString AssetTable::mimeTypeFor(std::string_view path)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types{{
        {".html", "text/html"},
        {".css", "text/css"},
        {".qss", "text/plain"},
        {".js", "text/javascript"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".ico", "image/vnd.microsoft.icon"},
        {".svg", "image/svg+xml"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain"},
        {".wasm", "application/wasm"},
    }};
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    // The dot must follow the last slash: "/img/Logo.PNG" yields ".PNG" and so image/png, since
    // only the path's side is lowercased, while "/v1.2/readme" has no extension and falls through
    // to application/octet-stream.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        const auto extension = path.substr(dot);
        for (const auto &[ext, type] : types) {
            if (std::equal(ext.begin(), ext.end(), extension.begin(), extension.end(),
                           [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
                return QString::fromLatin1(type.data(), qsizetype(type.size()));
        }
    }
    return QStringLiteral("application/octet-stream");
}

} // namespace brivane::host
