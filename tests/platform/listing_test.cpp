#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/entry_kind.hpp"
#include "platform/file_system.hpp"
#include "platform/folder_ancestry.hpp"
#include "platform/listing.hpp"
#include "platform/system_error.hpp"
#include "platform/walk_threads.hpp"
#include "temp_dir.hpp"
#include "wine.hpp"
#ifdef _WIN32
#include <windows.h>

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
    EXPECT_EQ(missing.error().kind, CANNOT_READ_FOLDER);
    EXPECT_FALSE(missing.error().message.empty());
}

// A tree deeper than Windows' MAX_PATH (260 units) is listed whole, and its
// deepest files are looked up, renamed and read by their full paths, a ".."
// in a folder's path included; nothing is lost or replaced on the way.
TEST(LongPaths, ATreeDeeperThanMaxPathIsListedAndRenamed)
{
    TempDir dir;
    std::string deep_folder;
    for (char level = 'a'; level < 'g'; ++level) {
        deep_folder += std::string(50, level) + "/";
    }
    dir.file(deep_folder + "deep.txt");
    dir.file(deep_folder + "other.txt");
    dir.file("top.txt");
    const std::string deep = dir / (deep_folder + "deep.txt");
    ASSERT_GT(deep.size(), 300u);
    EXPECT_EQ(
        listed(dir, Walk::Recursive),
        (std::vector<std::string>{deep_folder + "deep.txt", deep_folder + "other.txt", "top.txt"}));

    SystemFileSystem fs;
    EXPECT_TRUE(fs.exists(deep).found());
    const std::string renamed = dir / (deep_folder + "renamed.txt");
    EXPECT_EQ(fs.rename(deep, renamed), SystemError());
    EXPECT_EQ(fs.identity(renamed).kind, FileIdentity::Kind::File);
    EXPECT_EQ(fs.exists(deep), Lookup::absent());
    const auto entries = fs.entries(std::string(folder_of(renamed)));
    ASSERT_TRUE(entries.ok()) << entries.error().message;
    EXPECT_EQ(std::set<std::string>(entries->begin(), entries->end()),
              (std::set<std::string>{"other.txt", "renamed.txt"}));
    // Never over another file, however long the path.
    EXPECT_EQ(fs.rename(renamed, dir / (deep_folder + "other.txt")), ENTRY_EXISTS_ERROR);
    const std::string through_parent =
        dir / (deep_folder + "../" + std::string(50, 'f') + "/other.txt");
    EXPECT_TRUE(fs.exists(through_parent).found()) << through_parent;
    EXPECT_EQ(listed(dir, Walk::Recursive),
              (std::vector<std::string>{deep_folder + "other.txt", deep_folder + "renamed.txt",
                                        "top.txt"}));
}

// The files listed below `dir` by a recursive walk of `threads`, folder by
// folder, each folder's names in the order the walk gave them: walks that
// list the same files alike give the same value, whatever order their
// folders came in. `progress` counts the files.
using FilesByFolder = std::map<std::string, std::vector<std::string>>;
FilesByFolder walked(const TempDir& dir, WalkThreads threads, WorkProgress& progress)
{
    const Result<PathList> files = list_files(dir.path(), Walk::Recursive, &progress, threads);
    EXPECT_TRUE(files.ok()) << (files.ok() ? "" : files.error().message);
    FilesByFolder out;
    if (files.ok()) {
        for (const FilePath& file : files->to_vector()) {
            const std::string relative = file.native().substr(folder_prefix_length(dir.path()));
            const std::string_view folder = folder_of(relative);
            out[std::string(folder)].emplace_back(file_name(relative));
        }
    }
    return out;
}

const WalkThreads ONE_AT_A_TIME{1, 1};
const WalkThreads SIXTEEN_AT_ONCE{16, 16};

// Many folders listed at once give what one folder at a time gives: every
// file once, each folder's files in its own order, a folder with nothing
// but subfolders and an empty one included; progress counts each file once.
TEST(RecursiveWalk, ManyFoldersAtOnceListAsOneAtATime)
{
    TempDir dir;
    std::size_t count = 0;
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 5; ++b) {
            const std::string folder =
                "f" + std::to_string(a) + "/caf\xC3\xA9 " + std::to_string(b) + "/";
            for (int f = 0; f <= b; ++f) {
                dir.file(folder + "n\xCE\xB1me " + std::to_string(f) + ".txt");
                ++count;
            }
        }
        dir.folder("f" + std::to_string(a) + "/empty");
    }
    dir.file("top.txt");
    ++count;
    WorkProgress one_progress;
    const FilesByFolder one = walked(dir, ONE_AT_A_TIME, one_progress);
    EXPECT_EQ(one_progress.done(), count);
    std::size_t listed = 0;
    for (const auto& [folder, names] : one) {
        listed += names.size();
    }
    EXPECT_EQ(listed, count);
    WorkProgress many_progress;
    EXPECT_EQ(walked(dir, SIXTEEN_AT_ONCE, many_progress), one);
    EXPECT_EQ(many_progress.done(), count);
}

// A Stop asked for during a walk ends it with Error::Stopped, however many
// folders it lists at once.
TEST(RecursiveWalk, StopEndsTheWalk)
{
    TempDir dir;
    for (int i = 0; i < 40; ++i) {
        dir.file("folder " + std::to_string(i) + "/a.txt");
        dir.file("folder " + std::to_string(i) + "/b.txt");
    }
    for (const WalkThreads threads : {ONE_AT_A_TIME, SIXTEEN_AT_ONCE}) {
        WorkProgress* self = nullptr;
        WorkProgress progress([&self](const WorkProgress& at) {
            if (at.done() >= 10) {
                self->request_stop();
            }
        });
        self = &progress;
        const Result<PathList> files = list_files(dir.path(), Walk::Recursive, &progress, threads);
        ASSERT_FALSE(files.ok());
        EXPECT_EQ(files.error().kind, WORK_STOPPED);
        EXPECT_LT(progress.done(), 80u);
    }
}

// The walk's rule for loops, on the identities of folders: a folder reached
// through two junctions (or mounts) side by side is entered under both
// paths; only a folder that is its own ancestor is cut. Wine cannot make
// junctions, so the Windows walk meets this rule here, not on disk.
TEST(WalkLoops, OnlyAFolderThatIsItsOwnAncestorIsCut)
{
    const FolderIdentity top{1, 10};
    const FolderIdentity shared{1, 20};
    const auto root = enter_folder(nullptr, top);
    const auto first = enter_folder(root, shared);
    const auto beside = enter_folder(enter_folder(root, {1, 30}), shared);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(beside, nullptr);
    EXPECT_EQ(enter_folder(first, shared), nullptr);
    EXPECT_EQ(enter_folder(enter_folder(beside, {1, 40}), top), nullptr);
    EXPECT_EQ(enter_folder(root, top), nullptr);
    // The same file index on another volume is another folder.
    EXPECT_NE(enter_folder(first, FolderIdentity{2, 20}), nullptr);
    EXPECT_NE(enter_folder(first, FolderIdentity{2, 10}), nullptr);
}

// Attributes and reparse tags beside those entry_kind names, with Windows'
// values (learn.microsoft.com: "File Attribute Constants", "Reparse Point
// Tags").
constexpr std::uint32_t ATTRIBUTE_HIDDEN = 0x2;
constexpr std::uint32_t ATTRIBUTE_ARCHIVE = 0x20;
constexpr std::uint32_t ATTRIBUTE_NORMAL = 0x80;
constexpr std::uint32_t ATTRIBUTE_OFFLINE = 0x1000;
constexpr std::uint32_t REPARSE_TAG_MOUNT_POINT = 0xA0000003;
constexpr std::uint32_t REPARSE_TAG_CLOUD_1 = 0x9000101A;
#ifdef _WIN32
static_assert(ATTRIBUTE_HIDDEN == FILE_ATTRIBUTE_HIDDEN &&
              ATTRIBUTE_ARCHIVE == FILE_ATTRIBUTE_ARCHIVE &&
              ATTRIBUTE_NORMAL == FILE_ATTRIBUTE_NORMAL &&
              ATTRIBUTE_OFFLINE == FILE_ATTRIBUTE_OFFLINE &&
              REPARSE_TAG_MOUNT_POINT == IO_REPARSE_TAG_MOUNT_POINT &&
              REPARSE_TAG_CLOUD_1 == IO_REPARSE_TAG_CLOUD_1);
#endif

// The kind of a Windows entry from its attributes and reparse tag, a rule
// that runs on every system. Wine cannot make junctions or symbolic links,
// so their kinds are checked as FindNextFileW reports them.
TEST(ListFiles, EntryKindsFromAttributesAndReparseTags)
{
    using namespace windows;
    const struct {
        std::uint32_t attributes;
        std::uint32_t tag;
        EntryKind kind;
    } cases[] = {
        {ATTRIBUTE_NORMAL, 0, EntryKind::File},
        {ATTRIBUTE_ARCHIVE | ATTRIBUTE_HIDDEN, 0, EntryKind::File},
        {ATTRIBUTE_DIRECTORY, 0, EntryKind::Folder},
        {ATTRIBUTE_DIRECTORY | ATTRIBUTE_HIDDEN, 0, EntryKind::Folder},
        // A junction is a folder, and is entered.
        {ATTRIBUTE_DIRECTORY | ATTRIBUTE_REPARSE_POINT, REPARSE_TAG_MOUNT_POINT, EntryKind::Folder},
        // Symbolic links, to folders or files: what they lead to decides.
        {ATTRIBUTE_DIRECTORY | ATTRIBUTE_REPARSE_POINT, REPARSE_TAG_SYMLINK, EntryKind::Link},
        {ATTRIBUTE_REPARSE_POINT, REPARSE_TAG_SYMLINK, EntryKind::Link},
        // A file kept in the cloud is still a file.
        {ATTRIBUTE_REPARSE_POINT | ATTRIBUTE_OFFLINE, REPARSE_TAG_CLOUD_1, EntryKind::File},
        {ATTRIBUTE_REPARSE_POINT, REPARSE_TAG_AF_UNIX, EntryKind::Other},
        {ATTRIBUTE_DEVICE, 0, EntryKind::Other},
        // A tag counts only on a reparse point.
        {ATTRIBUTE_NORMAL, REPARSE_TAG_SYMLINK, EntryKind::File},
        {ATTRIBUTE_DIRECTORY, REPARSE_TAG_AF_UNIX, EntryKind::Folder},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entry_kind(c.attributes, c.tag), c.kind)
            << "attributes " << std::hex << c.attributes << ", tag " << c.tag;
    }
}

#ifdef _WIN32
// A folder lists alike as the walk's top folder, read by its path, and as a
// subfolder, read through the one handle the walk opens on it: files and
// folders whatever their attributes.
TEST(RecursiveWalk, ASubfolderListsAsTheTopFolderDoes)
{
    TempDir dir;
    const struct {
        const char* path;
        DWORD attributes;
    } entries[] = {
        {"sub/plain.txt", FILE_ATTRIBUTE_NORMAL},
        {"sub/hidden.txt", FILE_ATTRIBUTE_HIDDEN},
        {"sub/read-only.txt", FILE_ATTRIBUTE_READONLY},
        {"sub/system.txt", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
        {"sub/inner/caf\xC3\xA9.txt", FILE_ATTRIBUTE_NORMAL},
        {"sub/hidden folder/x.txt", FILE_ATTRIBUTE_NORMAL},
    };
    for (const auto& entry : entries) {
        dir.file(entry.path);
        ASSERT_TRUE(SetFileAttributesW(to_wide(dir / entry.path).c_str(), entry.attributes));
    }
    ASSERT_TRUE(SetFileAttributesW(to_wide(dir / "sub/hidden folder").c_str(),
                                   FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
    // The files below `top`, relative to `sub`, sorted.
    const auto files_in_sub = [&dir](const std::string& top) {
        const Result<PathList> files = list_files(top, Walk::Recursive);
        EXPECT_TRUE(files.ok());
        std::vector<std::string> out;
        for (const FilePath& file : files.ok() ? files->to_vector() : std::vector<FilePath>{}) {
            out.push_back(file.native().substr(folder_prefix_length(dir / "sub")));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> as_top = files_in_sub(dir / "sub");
    EXPECT_EQ(as_top.size(), std::size(entries));
    EXPECT_EQ(files_in_sub(dir.path()), as_top);
}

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
