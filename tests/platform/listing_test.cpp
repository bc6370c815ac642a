#include <gtest/gtest.h>

#include <algorithm>

#include "platform/listing.hpp"
#include "temp_dir.hpp"
#include "wine.hpp"
#ifdef _WIN32
#include <windows.h>

#include "platform/windows/entry_kind.hpp"
#include "platform/windows/wide.hpp"
#endif

namespace quorvane {
namespace {

using testing::TempDir;

// The files listed below `dir`, relative to it with "/" between names, in
// sorted order.
std::vector<std::string> listed(const TempDir& dir, Walk walk)
{
    auto files = list_files(dir.path(), walk);
    EXPECT_TRUE(files.ok()) << (files.ok() ? "" : files.error().message);
    std::vector<std::string> out;
    if (files.ok()) {
        for (const FilePath& file : files->to_vector()) {
            std::string relative = file.native().substr(folder_prefix_length(dir.path()));
            std::replace(relative.begin(), relative.end(), PATH_SEPARATOR, '/');
            out.push_back(relative);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ListFiles, RegularFilesOfTheFolderOrOfItsTree)
{
    TempDir dir;
    dir.file("b.txt");
    dir.file(".hidden");
    dir.file("caf\xC3\xA9.txt");
    dir.file("sub/deep/c.txt");
    dir.folder("empty");
    EXPECT_EQ(listed(dir, Walk::Flat),
              (std::vector<std::string>{".hidden", "b.txt", "caf\xC3\xA9.txt"}));
    EXPECT_EQ(listed(dir, Walk::Recursive),
              (std::vector<std::string>{".hidden", "b.txt", "caf\xC3\xA9.txt", "sub/deep/c.txt"}));
}

TEST(ListFiles, FoldersThatAreNoneOrCannotBeRead)
{
    TempDir dir;
    dir.file("a.txt");
    EXPECT_TRUE(is_existing_folder(dir.path()));
    EXPECT_TRUE(is_existing_folder(dir / "."));
    EXPECT_FALSE(is_existing_folder(dir / "a.txt"));
    EXPECT_FALSE(is_existing_folder(dir / "missing"));
    const auto missing = list_files(dir / "missing", Walk::Flat);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, Error::Code::CannotReadFolder);
    EXPECT_FALSE(missing.error().message.empty());
}

#ifdef _WIN32
// A Windows name may hold a lone surrogate; it is listed, and its path text
// leads back to the same file.
TEST(ListFiles, NamesThatAreNotValidUtf16)
{
    TempDir dir;
    const std::wstring name{L'x', wchar_t(0xD800), L'.', L't', L'x', L't'};
    const HANDLE handle = CreateFileW(to_wide(dir.path() + "\\").append(name).c_str(),
                                      GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE && testing::running_under_wine()) {
        GTEST_SKIP() << "Wine keeps names in UTF-8 and cannot store a lone surrogate";
    }
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    CloseHandle(handle);
    const auto files = list_files(dir.path(), Walk::Flat);
    ASSERT_TRUE(files.ok());
    ASSERT_EQ(files->size(), 1u);
    EXPECT_EQ(to_wide((*files)[0].name()), name);
    EXPECT_NE(GetFileAttributesW(to_wide((*files)[0].native()).c_str()), INVALID_FILE_ATTRIBUTES);
}

// The kind of an entry from its attributes and reparse tag. Wine cannot make
// junctions or symbolic links, so their kinds are checked as FindNextFileW
// reports them.
TEST(ListFiles, EntryKindsFromAttributesAndReparseTags)
{
    using windows::EntryKind;
    const struct {
        DWORD attributes;
        DWORD tag;
        EntryKind kind;
    } cases[] = {
        {FILE_ATTRIBUTE_NORMAL, 0, EntryKind::File},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, 0, EntryKind::File},
        {FILE_ATTRIBUTE_DIRECTORY, 0, EntryKind::Folder},
        // A junction is a folder, and is entered.
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_MOUNT_POINT,
         EntryKind::Folder},
        // Symbolic links, to folders or files: what they lead to decides.
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK,
         EntryKind::Link},
        {FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, EntryKind::Link},
        // A file kept in the cloud is still a file.
        {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_OFFLINE, IO_REPARSE_TAG_CLOUD_1,
         EntryKind::File},
        {FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_AF_UNIX, EntryKind::Other},
        {FILE_ATTRIBUTE_DEVICE, 0, EntryKind::Other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windows::entry_kind(c.attributes, c.tag), c.kind)
            << std::hex << c.attributes << " " << c.tag;
    }
}
#else
TEST(ListFiles, LinksToFilesCountFoldersBehindLinksAreNotEntered)
{
    TempDir dir;
    dir.file("a.txt");
    dir.file("sub/b.txt");
    dir.link("a.txt", "link-to-file");
    dir.link("sub", "link-to-folder");
    dir.link("missing", "broken-link");
    EXPECT_EQ(listed(dir, Walk::Recursive),
              (std::vector<std::string>{"a.txt", "link-to-file", "sub/b.txt"}));
}
#endif

}  // namespace
}  // namespace quorvane
