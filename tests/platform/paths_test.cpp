#include <gtest/gtest.h>

#include <algorithm>

#include "platform/path_list.hpp"
#include "platform/paths.hpp"

namespace quorvane {
namespace {

// Each case gives what POSIX and what Windows make of the same text.
struct Expected {
    std::string posix;
    std::string windows;
    const std::string& here() const
    {
#ifdef _WIN32
        return windows;
#else
        return posix;
#endif
    }
};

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
        {U"caf\u00E9/\U0001F4F7", {"caf\xC3\xA9/\xF0\x9F\x93\xB7", "caf\xC3\xA9\\\xF0\x9F\x93\xB7"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(folder_path(c.text), c.path.here()) << to_display_utf8(c.text);
    }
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
    for (const auto& c : cases) {
        const std::string joined = join_path(c.folder.here(), "a.txt");
        EXPECT_EQ(joined, c.joined.here());
        EXPECT_EQ(folder_of(joined), c.folder.here()) << joined;
        EXPECT_EQ(FilePath(joined).name(), "a.txt");
        EXPECT_EQ(joined.substr(folder_prefix_length(c.folder.here())), "a.txt");
        EXPECT_EQ(folder_prefix(c.folder.here()) + "a.txt", joined);
    }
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
    EXPECT_EQ(natives(list), (std::vector<std::string>{native("/d/sub/long name.pdf"),
                                                       native("/d/sub/deeper/c.d"), native("/d/e")}));
    list.pop_back();
    PathList more(native("/d/"));
    more.push_back(native("/d/g"));
    list.append(more);
    EXPECT_EQ(natives(list), (std::vector<std::string>{native("/d/sub/long name.pdf"),
                                                       native("/d/sub/deeper/c.d"), native("/d/g")}));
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
        {"caf\xC3\x89", "CAF\xC3\xA9", false, true},           // É and é
        {"\xCE\xA3", "\xCF\x83", false, true},                 // capital and small sigma
        {"stra\xC3\x9F" "e", "STRASSE", false, false},         // ß is one letter, not "SS"
        {"photo", "photos", false, false},
        {"a.jpg", "b.jpg", false, false},
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\x80", true, true},  // outside the BMP, itself
    };
    for (const auto& c : cases) {
#ifdef _WIN32
        const bool equal = c.windows;
#else
        const bool equal = c.posix;
#endif
        EXPECT_EQ(paths_equal(c.a, c.b), equal) << c.a << " / " << c.b;
        EXPECT_EQ(paths_equal(c.b, c.a), equal) << c.b << " / " << c.a;
        // Sets of paths hold keys: equal paths have equal keys, and only they.
        EXPECT_EQ(path_key(c.a) == path_key(c.b), equal) << c.a << " / " << c.b;
        if (equal) {
            EXPECT_EQ(path_hash(c.a), path_hash(c.b)) << c.a << " / " << c.b;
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
        {U"..", true, true},  // valid: it names the parent, which the check then finds taken
        {U"", false, false},
        {U".", false, false},
        {U"a/b", false, false},
        {U"a\\b", true, false},
        {U"a:b", true, false},
        {U"what?.txt", true, false},
        {U"star*.txt", true, false},
        {Text(U"nul\0.txt", 8), false, false},
        {U"tab\t.txt", true, false},
    };
    for (const auto& c : cases) {
#ifdef _WIN32
        EXPECT_EQ(is_valid_file_name(c.name), c.windows) << to_display_utf8(c.name);
#else
        EXPECT_EQ(is_valid_file_name(c.name), c.posix) << to_display_utf8(c.name);
#endif
    }
}

}  // namespace
}  // namespace quorvane
