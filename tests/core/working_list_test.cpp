#include <gtest/gtest.h>

#include <algorithm>

#include "core/name_rules.hpp"
#include "core/working_list.hpp"
#include "file_vectors.hpp"
#include "temp_dir.hpp"
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "descriptor_limit.hpp"
#else
#include <windows.h>

#include "platform/windows/wide.hpp"
#endif

namespace quorvane {
namespace {

using testing::keep_matching;
using testing::natives;
using testing::scan_files;
using testing::TempDir;
#ifndef _WIN32
using testing::with_no_descriptor_left;
#endif

// The rows of a scan as display names below `folder_text`, with "/" for the
// platform's separator so that one table serves every platform.
std::vector<std::string> rows(const std::vector<FilePath>& files, TextView folder_text)
{
    const std::string folder = folder_path(folder_text);
    std::vector<std::string> out;
    for (const FilePath& f : files) {
        std::string row(display_name(folder, f));
        std::replace(row.begin(), row.end(), PATH_SEPARATOR, '/');
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<std::string> scan_rows(const TempDir& dir, Walk walk, TextView needle = U"")
{
    const Text folder = decode_name(dir.path());
    auto files = scan_files(folder, walk, needle);
    EXPECT_TRUE(files.ok()) << (files.ok() ? "" : files.error().message);
    return files.ok() ? rows(*files, folder) : std::vector<std::string>{};
}

// Names that are not UTF-8 and symbolic links that anyone may make are
// POSIX's; Windows names are UTF-16 and its links need a privilege.
#ifndef _WIN32
TEST(Scan, ListsRegularFilesOfEveryKindOfName)
{
    TempDir dir;
    dir.file("b.txt");
    dir.file(".hidden");
    dir.file("noext");
    dir.file("sub/deep/c.txt");
    dir.file("r\xE9sum\xE9.txt");  // not UTF-8
    dir.link("b.txt", "link-to-file");
    dir.link("sub", "link-to-folder");
    dir.link("missing", "broken-link");

    EXPECT_EQ(scan_rows(dir, Walk::Flat),
              (std::vector<std::string>{".hidden", "b.txt", "link-to-file", "noext",
                                        "r\xE9sum\xE9.txt"}));
    // Links to folders are not entered; the folders are listed through their
    // own paths only.
    EXPECT_EQ(scan_rows(dir, Walk::Recursive),
              (std::vector<std::string>{".hidden", "b.txt", "link-to-file", "noext",
                                        "r\xE9sum\xE9.txt", "sub/deep/c.txt"}));
}
#endif

TEST(Scan, OrdersByLowerCasedPathCodePointByCodePoint)
{
    TempDir dir;
    for (const char* name : {"suba.txt", "sub_new.txt", "Sub.txt", "sub/x.txt", "img2.jpg",
                             "img10.jpg", "\xC3\x89t\xC3\xA9.txt", "Zed.txt", "a-b.txt", "a b.txt",
                             "a.txt", "\xF0\x9F\x93\xB7.jpg"}) {
        dir.file(name);
    }
    std::vector<std::string> expected{"a b.txt",
                                      "a-b.txt",
                                      "a.txt",
                                      "img10.jpg",
                                      "img2.jpg",
                                      "Sub.txt",
                                      "sub/x.txt",
                                      "sub_new.txt",
                                      "suba.txt",
                                      "Zed.txt",
                                      "\xC3\x89t\xC3\xA9.txt",
                                      "\xF0\x9F\x93\xB7.jpg"};
#ifndef _WIN32
    // An escaped byte sorts as the surrogate code point it decodes to: after
    // U+00E9 and before U+1F4F7.
    dir.file("\xE9.raw");
    expected.insert(expected.end() - 1, "\xE9.raw");
#endif
    // The separator sorts as the character it is: "/" (and on Windows "\\")
    // after "." and before "_" and the letters. No numeric or locale ordering.
    EXPECT_EQ(scan_rows(dir, Walk::Recursive), expected);
}

TEST(Scan, OrderOfLongSharedBeginningsAndEqualKeysIsTheListingsStableSort)
{
    // Enough files for the sort to split them between two threads; keys
    // that share beginnings longer than any fixed head, end at every offset,
    // and tie when names differ only in case (ties keep the listing order).
    TempDir dir;
    const std::string folders[] = {"", "Long shared folder name/",
                                   "Long shared folder name/\xCE\xA3\xCE\x91\xCE\xA3 deeper/"};
    const auto cased = [](std::string name, int variant) {
        for (std::size_t c = 0; c < name.size(); ++c) {
            const bool upper =
                variant == 1 || (variant == 2 && c % 2 == 0) || (variant == 3 && c % 3 == 0);
            if (upper && name[c] >= 'a' && name[c] <= 'z') {
                name[c] = static_cast<char>(name[c] - ('a' - 'A'));
            }
        }
        return name;
    };
    for (int n = 0; n < 1750; ++n) {
        for (const std::string& folder : folders) {
            for (int variant = 0; variant < 4; ++variant) {
                dir.file(folder + cased("shared beginning " + std::to_string(n) + ".txt", variant));
            }
        }
    }
    const Result<PathList> listed = list_files(dir.path(), Walk::Recursive);
    ASSERT_TRUE(listed.ok());
    // Windows' volumes ignore case: the four spellings are one file there.
#ifdef _WIN32
    ASSERT_EQ(listed->size(), 5'250u);
#else
    ASSERT_EQ(listed->size(), 21'000u);
#endif
    std::vector<std::size_t> order(listed->size());
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < listed->size(); ++i) {
        order[i] = i;
        keys.push_back(lower_key(decode_name(listed->below_root(i))));
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::string> expected;
    for (const std::size_t i : order) {
        expected.push_back((*listed)[i].native());
    }

    const Result<std::vector<FilePath>> files =
        scan_files(decode_name(dir.path()), Walk::Recursive, U"");
    ASSERT_TRUE(files.ok());
    EXPECT_EQ(natives(*files), expected);
}

TEST(Scan, NeedleSearchesTheStemOnly)
{
    TempDir dir;
    for (const char* name : {"report.abc", ".abc", "xABCy.txt", "other.txt", "ab c.txt"}) {
        dir.file(name);
    }
    EXPECT_EQ(scan_rows(dir, Walk::Flat, U"abc"), (std::vector<std::string>{".abc", "xABCy.txt"}));
    EXPECT_EQ(scan_rows(dir, Walk::Flat, U" "), (std::vector<std::string>{"ab c.txt"}));
}

#ifdef _WIN32
// The process's current folder, put back at the end of a test that moves it.
class CurrentFolder {
public:
    CurrentFolder() : before_(GetCurrentDirectoryW(0, nullptr), L'\0')
    {
        before_.resize(GetCurrentDirectoryW(static_cast<DWORD>(before_.size()), before_.data()));
    }
    ~CurrentFolder() { SetCurrentDirectoryW(before_.c_str()); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::wstring before_;
};

// A drive's current folder ("C:", "C:sub") is the folder Windows reads it
// as when it is scanned: its files keep their paths when the current folder
// moves afterwards, and the drive in another spelling shows their names.
TEST(Scan, ADrivesCurrentFolderIsTheFolderFoundWhenScanned)
{
    TempDir dir;
    dir.file("a.txt");
    dir.file("sub/b.txt");
    ASSERT_EQ(dir.path()[1], ':') << dir.path();
    const CurrentFolder keep;
    ASSERT_TRUE(SetCurrentDirectoryW(to_wide(dir.path()).c_str()));
    const Text drive = decode_name(dir.path().substr(0, 2));
    const auto files = scan_files(drive, Walk::Flat, U"");
    const auto sub_files = scan_files(drive + U"sub", Walk::Flat, U"");
    Text small_drive = drive;
    small_drive[0] |= 0x20;
    const std::string other_spelling = listed_folder(small_drive);
    ASSERT_TRUE(SetCurrentDirectoryW(to_wide(dir / "sub").c_str()));
    ASSERT_TRUE(files.ok() && sub_files.ok());
    ASSERT_EQ(files->size(), 1u);
    ASSERT_EQ(sub_files->size(), 1u);
    EXPECT_TRUE(paths_equal((*files)[0].native(), dir / "a.txt")) << (*files)[0].native();
    EXPECT_TRUE(paths_equal((*sub_files)[0].native(), dir / "sub/b.txt"))
        << (*sub_files)[0].native();
    EXPECT_EQ((*files)[0].name(), "a.txt");
    EXPECT_EQ(display_name(other_spelling, (*files)[0]), "a.txt") << other_spelling;
}
#endif

TEST(Scan, FolderTextsThatNameNoFolder)
{
    TempDir dir;
    dir.file("file.txt");
    for (const Text& text :
         {Text(U""), Text(U"   "), decode_name(dir / "file.txt"), decode_name(dir / "missing")}) {
        const auto files = scan_files(text, Walk::Flat, U"");
        ASSERT_FALSE(files.ok());
        EXPECT_EQ(files.error().kind, NOT_A_FOLDER);
        EXPECT_EQ(files.error().message, "Select a valid folder");
    }
    // Blanks around the text are not part of it.
    const auto files = scan_files(U"  " + decode_name(dir.path()) + U"\t", Walk::Flat, U"");
    ASSERT_TRUE(files.ok());
    EXPECT_EQ(natives(*files), std::vector<std::string>{dir / "file.txt"});
}

// Descriptor limits, permissions and users are POSIX's ways of making a
// folder unreadable.
#ifndef _WIN32
TEST(Scan, FolderThatCannotBeListedReportsTheSystemReason)
{
    TempDir dir;
    dir.file("a.txt");
    Result<std::vector<FilePath>> files = std::vector<FilePath>{};
    ASSERT_NO_FATAL_FAILURE(with_no_descriptor_left(
        [&] { files = scan_files(decode_name(dir.path()), Walk::Recursive, U""); }));

    ASSERT_FALSE(files.ok());
    EXPECT_EQ(files.error().kind, CANNOT_READ_FOLDER);
    EXPECT_EQ(files.error().message, "Cannot read folder: Too many open files");
}

[[noreturn]] void scan_as_unprivileged_user(const TempDir& dir)
{
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        std::_Exit(3);
    }
    const auto files = scan_files(decode_name(dir.path()), Walk::Recursive, U"");
    const std::vector<std::string> expected{dir / "a.txt", dir / "open/b.txt"};
    std::_Exit(files.ok() && natives(*files) == expected ? 0 : 1);
}

TEST(Scan, UnreadableSubfoldersAreSkipped)
{
    TempDir dir;
    dir.file("a.txt");
    dir.file("locked/hidden.txt");
    dir.file("open/b.txt");
    ::chmod(dir.path().c_str(), 0755);
    ::chmod((dir / "locked").c_str(), 0);
    // Permissions do not bind root: the scan runs in a child process, which
    // drops to an unprivileged user first.
    EXPECT_EXIT(scan_as_unprivileged_user(dir), ::testing::ExitedWithCode(0), "");
    ::chmod((dir / "locked").c_str(), 0755);
}

#endif

// The row of `path` below the folder text, by the rules of `style`.
std::string row_below(TextView folder_text, const std::string& path, PathStyle style)
{
    const std::size_t start = display_start(folder_path(folder_text, style), path, style);
    return start == NAMES_THE_FILE ? "." : path.substr(start);
}

// Both tables run on every system: each platform's rules take the style as
// a parameter.
TEST(DisplayName, RowTextsFollowTheFolderText)
{
    const struct {
        Text folder_text;
        std::string path;
        std::string row;
    } posix[] = {
        {U"/photos", "/photos/a.jpg", "a.jpg"},
        {U"/photos/", "/photos/sub/old/b.jpg", "sub/old/b.jpg"},
        {U"//photos/./", "/photos/sub/old/b.jpg", "sub/old/b.jpg"},
        {U"/photos/sub", "/photos/sub/old/b.jpg", "old/b.jpg"},
        {U"/", "/photos/sub/old/b.jpg", "photos/sub/old/b.jpg"},
        {U"/photos ", "/photos/a.jpg", "/photos/a.jpg"},  // a trailing blank makes another path
        {U"/photo", "/photos/a.jpg", "/photos/a.jpg"},    // a prefix of a name is no ancestor
        {U"/Photos", "/photos/a.jpg", "/photos/a.jpg"},   // letter case counts on this platform
        {U"/other", "/photos/a.jpg", "/photos/a.jpg"},
        {U"/photos/a.jpg", "/photos/a.jpg", "."},  // the folder text names the file itself
        {U"photos", "photos/a.jpg", "a.jpg"},
        {U".", "photos/a.jpg", "photos/a.jpg"},
        {U"", "photos/a.jpg", "photos/a.jpg"},
        {U"/photos", "photos/a.jpg", "photos/a.jpg"},
        {U"D:", "D:a.jpg", "D:a.jpg"},  // no drives
    };
    // Folder texts as typed or as the folder chooser writes them (forward
    // slashes); path equality ignores case and the kind of separator.
    const struct {
        Text folder_text;
        std::string path;
        std::string row;
    } windows[] = {
        {U"C:/Photos", "C:\\Photos\\a.jpg", "a.jpg"},
        {U"C:\\Photos\\", "C:\\Photos\\sub\\old\\b.jpg", "sub\\old\\b.jpg"},
        {U"c:/photos/./", "C:\\Photos\\sub\\old\\b.jpg", "sub\\old\\b.jpg"},
        {U"C:/PHOTOS/Sub", "C:\\Photos\\sub\\old\\b.jpg", "old\\b.jpg"},
        {U"C:/", "C:\\Photos\\sub\\old\\b.jpg", "Photos\\sub\\old\\b.jpg"},
        {U"c:\\", "C:\\a.jpg", "a.jpg"},
        {U"C:/Photos ", "C:\\Photos\\a.jpg", "C:\\Photos\\a.jpg"},  // a trailing blank
        {U"C:/Photo", "C:\\Photos\\a.jpg", "C:\\Photos\\a.jpg"},    // a prefix of a name
        {U"D:/Photos", "C:\\Photos\\a.jpg", "C:\\Photos\\a.jpg"},
        {U"C:/photos/A.JPG", "C:\\Photos\\a.jpg", "."},  // the folder text names the file itself
        {U"Photos", "photos\\a.jpg", "a.jpg"},
        {U".", "photos\\a.jpg", "photos\\a.jpg"},
        {U"", "photos\\a.jpg", "photos\\a.jpg"},
        {U"C:/Photos", "photos\\a.jpg", "photos\\a.jpg"},
        // A drive's current folder in another spelling; it is not the
        // drive's root, nor is the root below it.
        {U"d:", "D:a.jpg", "a.jpg"},
        {U"D:", "D:sub\\a.jpg", "sub\\a.jpg"},
        {U"d:sub/", "D:sub\\a.jpg", "a.jpg"},
        {U"D:", "D:\\a.jpg", "D:\\a.jpg"},
        {U"D:\\", "D:a.jpg", "D:a.jpg"},
        // A share's root in each form, and a folder on it.
        {U"\\\\server\\share", "\\\\server\\share\\a.jpg", "a.jpg"},
        {U"\\\\server\\share\\", "\\\\server\\share\\sub\\a.jpg", "sub\\a.jpg"},
        {U"//server/share", "\\\\server\\share\\a.jpg", "a.jpg"},
        {U"\\\\SERVER\\Share", "\\\\server\\share\\a.jpg", "a.jpg"},
        {U"//server/share/sub/", "\\\\server\\share\\sub\\a.jpg", "a.jpg"},
        {U"\\\\server\\sha", "\\\\server\\share\\a.jpg", "\\\\server\\share\\a.jpg"},
        {U"\\\\?\\C:\\photos", "\\\\?\\C:\\photos\\a.jpg", "a.jpg"},
        {U"\\\\?\\UNC\\server\\share\\sub", "\\\\?\\UNC\\server\\share\\sub\\a.jpg", "a.jpg"},
        {U"\\\\?\\UNC\\server\\share", "\\\\?\\UNC\\server\\share\\a.jpg", "a.jpg"},
    };
    for (const auto& c : posix) {
        EXPECT_EQ(row_below(c.folder_text, c.path, PathStyle::Posix), c.row)
            << "posix: " << to_display_utf8(c.folder_text) << " / " << c.path;
    }
    for (const auto& c : windows) {
        EXPECT_EQ(row_below(c.folder_text, c.path, PathStyle::Windows), c.row)
            << "windows: " << to_display_utf8(c.folder_text) << " / " << c.path;
    }
    // display_name is that rule in the platform's own style.
    const std::string path = NATIVE_PATH_STYLE == PathStyle::Windows ? "C:\\p\\a.jpg" : "/p/a.jpg";
    EXPECT_EQ(display_name(folder_path(decode_name(folder_of(path))), FilePath(path)), "a.jpg");
}

TEST(Refresh, KeepMatchingOnlyNarrows)
{
    std::vector<FilePath> files{FilePath("/d/abc.txt"), FilePath("/d/ab.txt"), FilePath("/d/a.txt"),
                                FilePath("/d/xAB.abc")};
    keep_matching(files, U"a");
    EXPECT_EQ(files.size(), 4u);
    keep_matching(files, U"ab");
    EXPECT_EQ(natives(files), (std::vector<std::string>{"/d/abc.txt", "/d/ab.txt", "/d/xAB.abc"}));
    keep_matching(files, U"");
    EXPECT_EQ(files.size(), 3u);
    keep_matching(files, U"abc");
    EXPECT_EQ(natives(files), std::vector<std::string>{"/d/abc.txt"});
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

TEST(Refresh, StemKeysGiveTheContainmentTestOfEveryName)
{
    // Names in one list, so a match that ran from one stem into the next
    // (ab|cd for "bc") or into the extension would show.
    const std::vector<std::string> names{
        "ab.txt",
        "cd.txt",
        "Stra\xC3\x9F"
        "e.pdf",
        "\xC4\xB0stanbul.jpg",
        "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3.txt",  // ΟΔΟΣ: its sigma lowers to a final sigma
        "\xCE\xA3\xCE\x91.txt",                  // ΣΑ: here it does not
        "r\xE9sum\xE9.doc",                      // not UTF-8
        ".profile",
        "report.final.pdf",
        "\xF0\x9F\x98\x80 beach.png",
    };
    const Text needles[] = {
        U"bc",     U"ab",     U"STRASSE", U"\u00DF",       U"i\u0307",
        U"\u0130", U"\u03C2", U"\u03C3",  U"\u03A3\u0391", Text(1, char32_t{0xDCE9}),
        U"sum",    U".final", U".pdf",    U"\U0001F600 b", U"E.P",
        U".pro",   U"x"};
    std::vector<FilePath> files;
    for (const std::string& name : names) {
        files.emplace_back(name);
    }
    for (const Text& needle : needles) {
        WorkingList list{PathList(files), StemKeys::of(PathList(files))};
        const std::vector<char> kept = keep_matching(list, needle);
        std::vector<std::string> expected;
        const StemMatcher matcher(needle);
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(kept[i] != 0, matcher.matches(decode_name(names[i])))
                << names[i] << " / " << to_display_utf8(needle);
            if (matcher.matches(decode_name(names[i]))) {
                expected.push_back(names[i]);
            }
        }
        EXPECT_EQ(natives(list.files.to_vector()), expected) << to_display_utf8(needle);
        ASSERT_EQ(list.keys.size(), list.files.size());
        for (std::size_t i = 0; i < list.files.size(); ++i) {
            EXPECT_EQ(list.keys.key(i), StemKeys::of({list.files[i]}).key(0));
        }
    }
}

}  // namespace
}  // namespace quorvane
