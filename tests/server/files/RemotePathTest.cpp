/*
 * Unit tests for RemotePath that need no server. parse must turn absolute paths into one normal
 * form and refuse empty, relative, NUL-containing and ".." paths with INVALID_ARGUMENT and exact
 * messages. name, parent, child, join and contains must work on whole segments.
 */
#include "files/RemotePath.h"

#include <gtest/gtest.h>

#include <vector>

using brivane::server::files::RemotePath;

namespace {

TEST(RemotePathTest, ParsesAbsolutePathsIntoOneForm)
{
    // Repeated slashes, a trailing slash and "." segments are dropped. Every other character,
    // including quotes, a newline and "...", is kept as it is.
    const std::pair<std::string, std::string> cases[] = {
        {"/", "/"},
        {"/etc", "/etc"},
        {"/etc/", "/etc"},
        {"//etc///nginx//", "/etc/nginx"},
        {"/./etc/./nginx/.", "/etc/nginx"},
        {"/name with spaces/it's $(x)", "/name with spaces/it's $(x)"},
        {"/line\nbreak", "/line\nbreak"},
        {"/...", "/..."},
    };
    for (const auto &[input, expected] : cases) {
        SCOPED_TRACE(input);
        const auto path = RemotePath::parse(input);
        ASSERT_TRUE(path) << path.error().message;
        EXPECT_EQ(path->text(), expected);
    }
}

TEST(RemotePathTest, RefusesEmptyRelativeParentAndNulPaths)
{
    // Each case gives the exact message, which repeats the input for relative paths and for paths
    // containing "..".
    const std::pair<std::string, std::string> cases[] = {
        {"", "A remote path is required"},
        {"etc/nginx", "The remote path must be absolute: etc/nginx"},
        {"./x", "The remote path must be absolute: ./x"},
        {"~/x", "The remote path must be absolute: ~/x"},
        {std::string("/a\0b", 4), "A remote path cannot contain a NUL character"},
        // Resolved by text, "/srv/link/../data" would be "/srv/data"; the host goes wherever the link leads.
        {"/srv/link/../data", "A remote path cannot contain \"..\": /srv/link/../data"},
        {"/..", "A remote path cannot contain \"..\": /.."},
        {"/a/b/..", "A remote path cannot contain \"..\": /a/b/.."},
    };
    for (const auto &[input, message] : cases) {
        SCOPED_TRACE(input);
        const auto path = RemotePath::parse(input);
        ASSERT_FALSE(path);
        EXPECT_EQ(path.error().code, "INVALID_ARGUMENT");
        EXPECT_EQ(path.error().message, message);
    }
}

TEST(RemotePathTest, NamesParentsAndChildren)
{
    // A default RemotePath is the root: its name is empty and its parent is itself.
    const RemotePath root;
    EXPECT_EQ(root.text(), "/");
    EXPECT_TRUE(root.isRoot());
    EXPECT_EQ(root.name(), "");
    EXPECT_EQ(root.parent(), root);

    const auto file = RemotePath::parse("/home/ann/notes.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name(), "notes.txt");
    EXPECT_EQ(file->parent().text(), "/home/ann");
    EXPECT_EQ(file->parent().parent().parent(), root);

    EXPECT_EQ(root.child("etc")->text(), "/etc");
    EXPECT_EQ(file->parent().child("a b")->text(), "/home/ann/a b");
    // child takes a single segment only, so an empty name, ".", "..", or anything containing a
    // slash or NUL is refused.
    for (const std::string &bad : std::vector<std::string> {"", ".", "..", "a/b", std::string("a\0b", 3)}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(root.child(bad));
    }
}

TEST(RemotePathTest, JoinsRelativePathsWithoutParentSegments)
{
    const auto base = RemotePath::parse("/srv/upload");
    ASSERT_TRUE(base);
    // join collapses "." and extra slashes as parse does. An empty relative path gives the base
    // itself.
    const std::pair<std::string, std::string> joined[] = {
        {"a/b/c.txt", "/srv/upload/a/b/c.txt"},
        {"a//b/", "/srv/upload/a/b"},
        {"", "/srv/upload"},
        {"./a", "/srv/upload/a"},
    };
    for (const auto &[relative, expected] : joined) {
        SCOPED_TRACE(relative);
        const auto path = base->join(relative);
        ASSERT_TRUE(path) << path.error().message;
        EXPECT_EQ(path->text(), expected);
    }
    // Any ".." segment, or an absolute path, makes join fail, so it never leaves the base.
    for (const std::string escape : {"..", "../x", "a/../b", "a/..", "/etc/passwd"}) {
        SCOPED_TRACE(escape);
        EXPECT_FALSE(base->join(escape));
    }
    // Joined to the root, a relative path becomes an absolute path under "/".
    EXPECT_EQ(RemotePath().join("etc/hosts")->text(), "/etc/hosts");
}

TEST(RemotePathTest, ContainsItselfAndWhatIsBelow)
{
    const auto base = *RemotePath::parse("/srv/app");
    EXPECT_TRUE(base.contains(base));
    EXPECT_TRUE(base.contains(*RemotePath::parse("/srv/app/x/y")));
    // contains compares whole segments: /srv/application shares the text prefix /srv/app but is
    // not below it.
    EXPECT_FALSE(base.contains(*RemotePath::parse("/srv/application")));
    EXPECT_FALSE(base.contains(*RemotePath::parse("/srv")));
    EXPECT_TRUE(RemotePath().contains(base));
}

} // namespace
