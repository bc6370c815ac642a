#include <gtest/gtest.h>

#include <algorithm>

#include "platform/path_list.hpp"
#include "platform/paths.hpp"

namespace quorvane {
namespace {

// Each case gives what POSIX and what Windows make of the same text; both
// rules run on every system.
struct Expected {
    std::string posix;
    std::string windows;
    const std::string& in(PathStyle style) const
    {
        return style == PathStyle::Windows ? windows : posix;
    }
};

constexpr PathStyle STYLES[] = {PathStyle::Posix, PathStyle::Windows};

const char* name_of(PathStyle style) { return style == PathStyle::Windows ? "windows" : "posix"; }

TEST(FolderPath, ReadsFolderTextsInThePlatformsForm)
{
    const struct {
        Text text;
        Expected path;
    } cases[] = {
        {U"/photos/", {"/photos", "\\photos"}},
        {U"/photos//sub/./", {"/photos/sub", "\\photos\\sub"}},
        {U"photos/../x", {"photos/../x", "photos\\..\\x"}},
        {U"", {"", ""}},
        {U".", {"", ""}},
        {U"./", {"", ""}},
        {U"/", {"/", "\\"}},
        // The folder chooser on Windows writes forward slashes.
        {U"C:/Photos", {"C:/Photos", "C:\\Photos"}},
        {U"C:\\Photos\\", {"C:\\Photos\\", "C:\\Photos"}},
        {U"C:/", {"C:", "C:\\"}},
        {U"c:", {"c:", "c:"}},
        {U"C:photos/", {"C:photos", "C:photos"}},
        {U"\\\\server\\share\\dir\\", {"\\\\server\\share\\dir\\", "\\\\server\\share\\dir"}},
        {U"//server/share/dir", {"/server/share/dir", "\\\\server\\share\\dir"}},
        {U"caf\u00E9/\U0001F4F7",
         {"caf\xC3\xA9/\xF0\x9F\x93\xB7", "caf\xC3\xA9\\\xF0\x9F\x93\xB7"}},
    };
    for (const PathStyle style : STYLES) {
        for (const auto& c : cases) {
            EXPECT_EQ(folder_path(c.text, style), c.path.in(style))
                << name_of(style) << ": " << to_display_utf8(c.text);
        }
    }
    // The native form is the platform's own.
    EXPECT_EQ(folder_path(U"/photos/"), folder_path(U"/photos/", NATIVE_PATH_STYLE));
}

TEST(FolderPath, FoldersJoinAndSplitAgain)
{
    const struct {
        Expected folder;
        Expected joined;  // with "a.txt"
    } cases[] = {
        {{"/photos", "C:\\Photos"}, {"/photos/a.txt", "C:\\Photos\\a.txt"}},
        {{"/", "C:\\"}, {"/a.txt", "C:\\a.txt"}},
        {{"", ""}, {"a.txt", "a.txt"}},
        {{"photos", "C:photos"}, {"photos/a.txt", "C:photos\\a.txt"}},
        {{"/s", "\\\\server\\share\\"}, {"/s/a.txt", "\\\\server\\share\\a.txt"}},
    };
    for (const PathStyle style : STYLES) {
        for (const auto& c : cases) {
            const std::string& folder = c.folder.in(style);
            const std::string joined = join_path(folder, "a.txt", style);
            EXPECT_EQ(joined, c.joined.in(style)) << name_of(style);
            EXPECT_EQ(folder_of(joined, style), folder) << name_of(style) << ": " << joined;
            EXPECT_EQ(joined.substr(folder_prefix_length(folder, style)), "a.txt") << joined;
            EXPECT_EQ(folder_prefix(folder, style) + "a.txt", joined);
            if (style == NATIVE_PATH_STYLE) {
                EXPECT_EQ(FilePath(joined).name(), "a.txt");
            }
        }
    }
}

// Every form in which a Windows user gives a folder: each reads as one
// folder path, joins its files' names and splits them off again.
TEST(FolderPath, EveryWindowsFolderForm)
{
    const struct {
        Text text;
        std::string folder;  // folder_path
        std::size_t root;    // root_length of the text
        std::string joined;  // with "a.txt"
    } cases[] = {
        {U"C:\\photos", "C:\\photos", 3, "C:\\photos\\a.txt"},
        {U"c:/photos/", "c:\\photos", 3, "c:\\photos\\a.txt"},
        {U"C:/photos\\sub//x/", "C:\\photos\\sub\\x", 3, "C:\\photos\\sub\\x\\a.txt"},
        {U"C:\\", "C:\\", 3, "C:\\a.txt"},
        {U"C:/", "C:\\", 3, "C:\\a.txt"},
        // A drive's current folder, and a folder below it: no separator
        // after the drive, which would make it the drive's root.
        {U"D:", "D:", 2, "D:a.txt"},
        {U"d:.", "d:", 2, "d:a.txt"},
        {U"D:sub", "D:sub", 2, "D:sub\\a.txt"},
        // A share's root has a separator of its own, as a drive's root has.
        {U"\\\\server\\share", "\\\\server\\share\\", 14, "\\\\server\\share\\a.txt"},
        {U"\\\\server\\share\\", "\\\\server\\share\\", 15, "\\\\server\\share\\a.txt"},
        {U"//server/share", "\\\\server\\share\\", 14, "\\\\server\\share\\a.txt"},
        {U"//Server/Share/", "\\\\Server\\Share\\", 15, "\\\\Server\\Share\\a.txt"},
        {U"\\\\server\\share\\sub\\", "\\\\server\\share\\sub", 15,
         "\\\\server\\share\\sub\\a.txt"},
        {U"\\\\server/share\\sub", "\\\\server\\share\\sub", 15, "\\\\server\\share\\sub\\a.txt"},
        // The "\\?\" forms of a drive and of a share.
        {U"\\\\?\\C:\\photos", "\\\\?\\C:\\photos", 7, "\\\\?\\C:\\photos\\a.txt"},
        {U"\\\\?\\C:", "\\\\?\\C:\\", 6, "\\\\?\\C:\\a.txt"},
        {U"\\\\?\\UNC\\server\\share\\sub", "\\\\?\\UNC\\server\\share\\sub", 21,
         "\\\\?\\UNC\\server\\share\\sub\\a.txt"},
        {U"\\\\?\\unc\\server\\share", "\\\\?\\unc\\server\\share\\", 20,
         "\\\\?\\unc\\server\\share\\a.txt"},
        {U"\\\\?\\Volume{1}\\x", "\\\\?\\Volume{1}\\x", 14, "\\\\?\\Volume{1}\\x\\a.txt"},
        // The current drive's root, and relative folders.
        {U"\\photos", "\\photos", 1, "\\photos\\a.txt"},
        {U"photos\\sub", "photos\\sub", 0, "photos\\sub\\a.txt"},
    };
    constexpr PathStyle windows = PathStyle::Windows;
    for (const auto& c : cases) {
        const std::string text = encode_name(c.text);
        EXPECT_EQ(folder_path(c.text, windows), c.folder) << text;
        EXPECT_EQ(root_length(text, windows), c.root) << text;
        const std::string joined = join_path(c.folder, "a.txt", windows);
        EXPECT_EQ(joined, c.joined) << text;
        EXPECT_EQ(folder_prefix(c.folder, windows) + "a.txt", c.joined) << text;
        EXPECT_EQ(file_name(joined, windows), "a.txt") << text;
        EXPECT_EQ(folder_of(joined, windows), c.folder) << text;
        EXPECT_EQ(joined.substr(folder_prefix_length(c.folder, windows)), "a.txt") << text;
    }
}

TEST(FolderPath, WhichFormsTheSystemCompletesFromItsCurrentFolders)
{
    const struct {
        std::string path;
        bool fully_qualified, drive_relative, drive_current_folder;
    } cases[] = {
        {"C:\\photos", true, false, false},
        {"C:\\", true, false, false},
        {"D:", false, true, true},
        {"D:sub", false, true, false},
        {"\\photos", false, true, false},
        {"\\\\server\\share\\", true, false, false},
        {"\\\\server\\share", true, false, false},
        {"\\\\?\\C:\\photos", true, false, false},
        {"\\\\?\\UNC\\server\\share\\sub", true, false, false},
        {"photos", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_fully_qualified(c.path, PathStyle::Windows), c.fully_qualified) << c.path;
        EXPECT_EQ(is_drive_relative(c.path, PathStyle::Windows), c.drive_relative) << c.path;
        EXPECT_EQ(is_drive_current_folder(c.path, PathStyle::Windows), c.drive_current_folder)
            << c.path;
        // POSIX has none of these.
        EXPECT_FALSE(is_drive_relative(c.path, PathStyle::Posix)) << c.path;
        EXPECT_FALSE(is_drive_current_folder(c.path, PathStyle::Posix)) << c.path;
    }
}

// A share without its share name, or a long form without its drive,
// volume or share, names no folder: a name joined to it would read as part
// of its root.
TEST(FolderPath, RootsThatAreNotWhole)
{
    const struct {
        Text text;
        bool whole;
    } cases[] = {
        {U"C:\\photos", true},
        {U"D:", true},
        {U"photos", true},
        {U"\\photos", true},
        {U"\\\\server\\share", true},
        {U"//server/share/", true},
        {U"\\\\?\\C:\\", true},
        {U"\\\\?\\UNC\\server\\share", true},
        {U"\\\\.\\pipe\\x", true},
        {U"\\\\", false},
        {U"//", false},
        {U"///", false},
        {U"\\\\server", false},
        {U"\\\\server\\", false},
        {U"\\\\server\\\\share", false},
        {U"\\\\?\\", false},
        {U"\\\\.\\", false},
        {U"\\\\?\\UNC", false},
        {U"\\\\?\\UNC\\server", false},
    };
    for (const auto& c : cases) {
        const std::string folder = folder_path(c.text, PathStyle::Windows);
        EXPECT_EQ(has_whole_root(folder, PathStyle::Windows), c.whole) << folder;
        if (c.whole) {
            const std::string joined = join_path(folder, "a.txt", PathStyle::Windows);
            EXPECT_EQ(file_name(joined, PathStyle::Windows), "a.txt") << folder;
            EXPECT_EQ(folder_of(joined, PathStyle::Windows), folder) << folder;
        }
        // POSIX roots are always whole.
        EXPECT_TRUE(has_whole_root(folder_path(c.text, PathStyle::Posix), PathStyle::Posix));
    }
}

TEST(FileNames, NameAndFolderOfAPathText)
{
    const struct {
        Expected path, name, folder;
    } cases[] = {
        {{"/photos/a.txt", "C:\\photos\\a.txt"}, {"a.txt", "a.txt"}, {"/photos", "C:\\photos"}},
        {{"/a.txt", "C:\\a.txt"}, {"a.txt", "a.txt"}, {"/", "C:\\"}},
        {{"a.txt", "a.txt"}, {"a.txt", "a.txt"}, {"", ""}},
        {{"sub/a.txt", "sub\\a.txt"}, {"a.txt", "a.txt"}, {"sub", "sub"}},
        // A name right after a drive's current folder or a share's root.
        {{"D:a.txt", "D:a.txt"}, {"D:a.txt", "a.txt"}, {"", "D:"}},
        {{"D:sub/a.txt", "D:sub\\a.txt"}, {"a.txt", "a.txt"}, {"D:sub", "D:sub"}},
        {{"//server/share/a.txt", "\\\\server\\share\\a.txt"},
         {"a.txt", "a.txt"},
         {"//server/share", "\\\\server\\share\\"}},
        {{"/a\\b.txt", "\\\\?\\C:\\b.txt"}, {"a\\b.txt", "b.txt"}, {"/", "\\\\?\\C:\\"}},
    };
    for (const PathStyle style : STYLES) {
        for (const auto& c : cases) {
            const std::string& path = c.path.in(style);
            EXPECT_EQ(file_name(path, style), c.name.in(style)) << name_of(style) << ": " << path;
            EXPECT_EQ(folder_of(path, style), c.folder.in(style)) << name_of(style) << ": " << path;
        }
    }
    EXPECT_EQ(FilePath("/photos/a.txt").name(), file_name("/photos/a.txt"));
}

TEST(PathList, KeepsPathsBelowTheirSharedRootInOrder)
{
    // Paths written with "/" take the platform's separator.
    const auto native = [](std::string path) {
        std::replace(path.begin(), path.end(), '/', PATH_SEPARATOR);
        return path;
    };
    const auto natives = [&](const PathList& list) {
        std::vector<std::string> out;
        for (const FilePath& file : list.to_vector()) {
            out.push_back(file.native());
        }
        return out;
    };
    PathList list(native("/d/"));
    for (const char* rest : {"a.txt", "sub/long name.pdf", "b", "sub/deeper/c.d", "e"}) {
        list.push_below_root(native(rest));
    }
    list.push_joined(native("/d/sub/"), "f.txt");
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[1].native(), native("/d/sub/long name.pdf"));
    EXPECT_EQ(list.name(1), "long name.pdf");
    EXPECT_EQ(list.name(3), "c.d");
    EXPECT_EQ(list.name(5), "f.txt");

    // The first path dropped and paths of every length moved up.
    list.keep({0, 1, 0, 1, 1, 0});
    EXPECT_EQ(natives(list),
              (std::vector<std::string>{native("/d/sub/long name.pdf"), native("/d/sub/deeper/c.d"),
                                        native("/d/e")}));
    list.pop_back();
    PathList more(native("/d/"));
    more.push_back(native("/d/g"));
    list.append(more);
    EXPECT_EQ(natives(list),
              (std::vector<std::string>{native("/d/sub/long name.pdf"), native("/d/sub/deeper/c.d"),
                                        native("/d/g")}));
    list.keep({0, 0, 0});
    EXPECT_TRUE(list.empty());
}

TEST(PathEquality, FollowsThePlatformsRules)
{
    const struct {
        std::string a, b;
        bool posix, windows;
    } cases[] = {
        {"C:\\Photos\\a.jpg", "C:\\Photos\\a.jpg", true, true},
        {"C:\\Photos\\A.JPG", "c:\\photos\\a.jpg", false, true},
        {"caf\xC3\x89", "CAF\xC3\xA9", false, true},  // É and é
        {"\xCE\xA3", "\xCF\x83", false, true},        // capital and small sigma
        {"stra\xC3\x9F"
         "e",
         "STRASSE", false, false},  // ß is one letter, not "SS"
        // The Kelvin sign is an upper-case letter of its own: Windows
        // upper-cases each unit, and neither k nor K becomes it.
        {"\xE2\x84\xAA.txt", "k.txt", false, false},
        {"\xE2\x84\xAA.txt", "K.txt", false, false},
        {"photo", "photos", false, false},
        {"a.jpg", "b.jpg", false, false},
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\x80", true, true},  // outside the BMP, itself
        // Deseret capital and small long I: Windows maps no unit beyond the
        // BMP, so they stay apart.
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", false, false},
        {"C:\\Photos", "C:/Photos", false, false},  // texts, not the places they name
    };
    // The Windows rule is the system's own table on Windows and ICU's case
    // folding elsewhere: one table for both.
    for (const PathStyle style : STYLES) {
        for (const auto& c : cases) {
            const bool equal = style == PathStyle::Windows ? c.windows : c.posix;
            const std::string which = std::string(name_of(style)) + ": " + c.a + " / " + c.b;
            EXPECT_EQ(paths_equal(c.a, c.b, style), equal) << which;
            EXPECT_EQ(paths_equal(c.b, c.a, style), equal) << which;
            // Sets of paths hold keys: equal paths have equal keys, and only they.
            EXPECT_EQ(path_key(c.a, style) == path_key(c.b, style), equal) << which;
            if (equal) {
                EXPECT_EQ(path_hash(c.a, style), path_hash(c.b, style)) << which;
            }
        }
    }
}

TEST(FileNames, ValidNamesByThePlatformsRules)
{
    const struct {
        Text name;
        bool posix, windows;
    } cases[] = {
        {U"photo.jpg", true, true},
        {U"", false, false},
        {U".", false, false},
        // It names the parent, which the check then finds taken; Windows
        // refuses it as a name that ends in a dot.
        {U"..", true, false},
        {U"a/b", false, false},
        {U"a\\b", true, false},
        {Text(U"nul\0.txt", 8), false, false},
        // The characters Windows refuses, control characters among them.
        {U"a:b", true, false},
        {U"what?.txt", true, false},
        {U"star*.txt", true, false},
        {U"a<b>", true, false},
        {U"say \"hi\"", true, false},
        {U"a|b", true, false},
        {U"tab\t.txt", true, false},
        {U"\x01.txt", true, false},
        {U"\x1F", true, false},
        {U"\x7F.txt", true, true},
        // A dot or a space at the end, which Windows drops.
        {U"photo.", true, false},
        {U"photo ", true, false},
        {U"photo. ", true, false},
        {U" photo", true, true},
        {U".hidden", true, true},
        // Device names, in any case, with any extension or spaces before it.
        {U"CON", true, false},
        {U"con", true, false},
        {U"Prn.txt", true, false},
        {U"aux.tar.gz", true, false},
        {U"NUL .txt", true, false},
        {U"nul  .txt", true, false},
        {U"COM1", true, false},
        {U"com9.log", true, false},
        {U"LPT5", true, false},
        {U"COM\u00B9", true, false},
        {U"lpt\u00B2.txt", true, false},
        {U"LPT\u00B3", true, false},
        // The console's input and output.
        {U"CONIN$", true, false},
        {U"conout$", true, false},
        {U"CONIN$.txt", true, false},
        {U"Conout$ .log", true, false},
        // Near them but not them.
        {U"COM0", true, true},
        {U"COM10", true, true},
        {U"LPT\u2074", true, true},  // superscript four
        {U"CONSOLE", true, true},
        {U"CONIN", true, true},
        {U"CONOUT$$", true, true},
        {U"CONERR$", true, true},
        {U"CONIND", true, true},  // the $ is no letter with a small form
        {U"conoutd.txt", true, true},
        {U"NULL.txt", true, true},
        {U"con_file", true, true},
        {U" con", true, true},
        {U"my.con", true, true},
        {U"\u1E9Eon.txt", true, true},  // not a C
    };
    for (const PathStyle style : STYLES) {
        for (const auto& c : cases) {
            EXPECT_EQ(is_valid_file_name(c.name, style),
                      style == PathStyle::Windows ? c.windows : c.posix)
                << name_of(style) << ": " << to_display_utf8(c.name);
        }
    }
    EXPECT_EQ(is_valid_file_name(U"con"), NATIVE_PATH_STYLE == PathStyle::Posix);
}

TEST(LongPaths, FullWindowsPathsTakeTheirExtendedLengthForm)
{
    const struct {
        std::string path;
        bool fully_qualified;
        std::string extended;
    } cases[] = {
        {"C:\\Photos\\a.jpg", true, "\\\\?\\C:\\Photos\\a.jpg"},
        {"C:\\", true, "\\\\?\\C:\\"},
        {"c:/Photos//2024/", true, "\\\\?\\c:\\Photos\\2024"},
        {"C:\\a\\.\\b\\..\\c", true, "\\\\?\\C:\\a\\c"},
        {"C:\\a\\..\\..\\b", true, "\\\\?\\C:\\b"},             // never above the root
        {"C:\\a\\name.\\x ", true, "\\\\?\\C:\\a\\name.\\x "},  // names as they are
        {"\\\\server\\share\\dir\\a.jpg", true, "\\\\?\\UNC\\server\\share\\dir\\a.jpg"},
        {"//server/share/dir/../b", true, "\\\\?\\UNC\\server\\share\\b"},
        {"\\\\?\\C:\\x\\..\\y", true, "\\\\?\\C:\\x\\..\\y"},        // already in that form
        {"\\\\server\\share", true, "\\\\?\\UNC\\server\\share\\"},  // a share's root
        {"\\\\?\\UNC\\server\\share\\sub", true, "\\\\?\\UNC\\server\\share\\sub"},
        {"C:Photos", false, ""},
        {"C:", false, ""},
        {"\\Photos", false, ""},
        {"Photos\\a.jpg", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_fully_qualified(c.path, PathStyle::Windows), c.fully_qualified) << c.path;
        EXPECT_EQ(extended_length_path(c.path), c.extended) << c.path;
    }
    EXPECT_TRUE(is_fully_qualified("/photos", PathStyle::Posix));
    EXPECT_FALSE(is_fully_qualified("photos", PathStyle::Posix));
    EXPECT_FALSE(is_fully_qualified("C:\\Photos", PathStyle::Posix));
}

}  // namespace
}  // namespace quorvane
