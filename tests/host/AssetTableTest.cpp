/*
 * Checks the built-in asset table against the files in BRIVANE_ASSETS_DIR: each entry must read
 * back byte for byte as its source file, and identical files share one stored blob. Lookups are
 * exact, case-sensitive and absolute; a corrupt blob gives an error; and MIME types come from the
 * file extension.
 */
#include "assets/AssetTable.h"
#include "assets/EmbeddedAssetData.h"

#include <QFile>

#include <gtest/gtest.h>

using brivane::host::AssetTable;

namespace {

// Table paths start with "/", so callers pass path + 1 to drop the slash before it is joined to
// the directory.
QByteArray sourceFile(const char *name)
{
    QFile file(QStringLiteral(BRIVANE_ASSETS_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

} // namespace

TEST(AssetTable, EveryEntryDecompressesToItsSourceFile)
{
    const AssetTable &table = AssetTable::builtIn();
    ASSERT_GT(table.entryCount(), 0u);
    for (const auto &entry : table.entries()) {
        auto bytes = table.read(entry.path);
        ASSERT_TRUE(bytes.ok()) << entry.path << ": " << bytes.error().toStdString();
        EXPECT_EQ(*bytes, sourceFile(entry.path + 1)) << entry.path;
    }
}

TEST(AssetTable, IdenticalFilesShareOneStoredCopy)
{
    const AssetTable &table = AssetTable::builtIn();
    const auto logo = table.find("/logo.png");
    ASSERT_TRUE(logo);
    for (const char *alias : {"/brand-logo.png", "/favicon.png"}) {
        const auto other = table.find(alias);
        ASSERT_TRUE(other) << alias;
        // The aliases point at the same compressed data as the logo rather than at copies of it.
        EXPECT_EQ(other->compressed, logo->compressed) << alias;
        EXPECT_EQ(*table.read(alias), *table.read("/logo.png")) << alias;
    }
    // Fewer stored copies than entries shows that at least one copy is shared.
    EXPECT_LT(table.storedCopies(), table.entryCount());
}

TEST(AssetTable, UnknownOrRelativePathIsNotFound)
{
    const AssetTable &table = AssetTable::builtIn();
    // The cases cover a missing name, no leading slash, empty, the root, a trailing slash and
    // different case; each must be not found.
    for (const char *path : {"/missing.png", "logo.png", "", "/", "/logo.png/", "/LOGO.PNG"}) {
        EXPECT_FALSE(table.find(path)) << path;
        auto bytes = table.read(path);
        ASSERT_FALSE(bytes.ok()) << path;
        EXPECT_TRUE(bytes.error().startsWith(QStringLiteral("asset not found"))) << path;
    }
}

TEST(AssetTable, CorruptBlobIsAnErrorNotACrash)
{
    static const unsigned char garbage[] = {0xff, 0x00, 0x13, 0x37};
    const brivane::host::embedded::Blob blobs[] = {{garbage, sizeof garbage, 100}};
    const brivane::host::embedded::Entry entries[] = {{"/broken.txt", 0}};
    // The table is built directly from these two arrays rather than from the built-in data.
    const AssetTable table(blobs, entries);
    auto bytes = table.read("/broken.txt");
    ASSERT_FALSE(bytes.ok());
    EXPECT_TRUE(bytes.error().contains(QStringLiteral("corrupt")));
}

TEST(AssetTable, MimeTypeFollowsTheExtension)
{
    // The extension match ignores case even though lookup does not. A dot in a folder name, as in
    // /dir.d/file, is not an extension.
    const std::pair<const char *, const char *> cases[] = {
        {"/index.html", "text/html"},
        {"/logo.png", "image/png"},
        {"/LOGO.PNG", "image/png"},
        {"/favicon.ico", "image/vnd.microsoft.icon"},
        {"/corvane-logo.svg", "image/svg+xml"},
        {"/assets/main.js", "text/javascript"},
        {"/assets/style.css", "text/css"},
        {"/noextension", "application/octet-stream"},
        {"/dir.d/file", "application/octet-stream"},
    };
    for (const auto &[path, type] : cases)
        EXPECT_EQ(AssetTable::mimeTypeFor(path), QLatin1String(type)) << path;
}
