// The rename on volumes with neither a no-replace rename nor hard links: the
// new name is reserved by an empty placeholder first. Each case runs in a
// temporary folder whose calls are made to refuse the flag and links, and
// on FAT and exFAT volumes through FUSE, which refuse both themselves.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuse_volume.hpp"
#include "platform/posix/volume_type.hpp"
#include "platform/rename.hpp"
#include "platform/system_error.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::FuseVolume;
using testing::TempDir;

// A folder to run the cases in, on one kind of volume.
struct Place {
    std::string name;
    std::string folder;  // empty where the volume could not be had
    bool refuse_calls;   // the folder's own volume offers the flag and links
};

FolderHandle open_folder(const std::string& path)
{
    return FolderHandle(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

std::map<std::string, std::string> contents(const std::string& folder)
{
    std::map<std::string, std::string> found;
    const Result<std::vector<std::string>> names = folder_entries(open_folder(folder));
    if (!names) {
        ADD_FAILURE() << "cannot list " << folder;
        return found;
    }
    for (const std::string& name : *names) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        found[name].assign(std::istreambuf_iterator<char>(in), {});
    }
    return found;
}

void write_file(const std::string& path, const std::string& text, int flags = O_CREAT | O_TRUNC)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0644);
    ASSERT_GE(file, 0) << path << ": " << std::strerror(errno);
    ASSERT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(file);
}

// What another program does while the batch reserves the new name.
enum class Meddling {
    None,
    TakesTheNameFirst,      // creates the new name before the placeholder
    WritesIntoPlaceholder,  // opens the new name, finds the placeholder, writes
    ReplacesPlaceholder,    // removes the placeholder and makes an empty file
    RenameFails,            // nothing, but the rename itself is refused
    NoExclusiveCreate,      // the volume cannot create exclusively
};

struct Case {
    const char* what;
    Meddling meddling;
    SystemError result;
    std::map<std::string, std::string> after;
};

// The calls of the placeholder route, with `meddling` done at its moment.
RenameCalls meddled_calls(bool refuse_calls, Meddling meddling, const std::string& folder)
{
    RenameCalls calls = system_rename_calls();
    const RenameCalls real = system_rename_calls();
    if (refuse_calls) {
        calls.rename_no_replace = [](const FolderHandle&, const char*, const char*) {
            return SystemError(EINVAL);
        };
        calls.link = [](const FolderHandle&, const char*, const char*) {
            return SystemError(EPERM);
        };
    }
    const std::string target = folder + "/b.txt";
    calls.create_placeholder = [=](const FolderHandle& dir, const char* name, Placeholder& made) {
        switch (meddling) {
        case Meddling::TakesTheNameFirst:
            write_file(target, "theirs");
            break;
        case Meddling::NoExclusiveCreate:
            return SystemError(EOPNOTSUPP);
        default:
            break;
        }
        const SystemError error = real.create_placeholder(dir, name, made);
        if (!error && meddling == Meddling::WritesIntoPlaceholder) {
            write_file(target, "theirs", 0);
        }
        if (!error && meddling == Meddling::ReplacesPlaceholder) {
            ::unlink(target.c_str());
            write_file(target, "", O_CREAT | O_EXCL);
        }
        return error;
    };
    if (meddling == Meddling::RenameFails) {
        calls.rename = [](const FolderHandle&, const char*, const char*) {
            return SystemError(EACCES);
        };
    }
    return calls;
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> table{
        {"nobody meddles", Meddling::None, {}, {{"b.txt", "a"}}},
        {"another program takes the name first",
         Meddling::TakesTheNameFirst,
         SystemError(EEXIST),
         {{"a.txt", "a"}, {"b.txt", "theirs"}}},
        {"another program writes into the placeholder",
         Meddling::WritesIntoPlaceholder,
         SystemError(EEXIST),
         {{"a.txt", "a"}, {"b.txt", "theirs" + placeholder_text(placeholder_token()).substr(6)}}},
        {"another program puts an empty file of its own there",
         Meddling::ReplacesPlaceholder,
         SystemError(EEXIST),
         {{"a.txt", "a"}, {"b.txt", ""}}},
        {"the rename is refused: the placeholder goes",
         Meddling::RenameFails,
         SystemError(EACCES),
         {{"a.txt", "a"}}},
        {"no exclusive create: nothing is renamed",
         Meddling::NoExclusiveCreate,
         NO_SAFE_RENAME_ERROR,
         {{"a.txt", "a"}}},
    };
    return table;
}

void run_cases(const Place& place)
{
    for (std::size_t i = 0; i < cases().size(); ++i) {
        const Case& c = cases()[i];
        SCOPED_TRACE(place.name + ": " + c.what);
        const std::string folder = place.folder + "/case" + std::to_string(i);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_NO_FATAL_FAILURE(write_file(folder + "/a.txt", "a"));
        const RenameCalls calls = meddled_calls(place.refuse_calls, c.meddling, folder);
        EXPECT_EQ(rename_without_replacing(open_folder(folder), "a.txt", "b.txt", calls), c.result);
        EXPECT_EQ(contents(folder), c.after);
    }
}

TEST(Placeholder, ReservesTheNewNameAndReplacesNothing)
{
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(
        run_cases({"a folder whose calls refuse the flag and links", dir.path(), true}));
}

TEST(Placeholder, ReservesTheNewNameOnFatAndExfat)
{
    const FuseVolume fat{FuseVolume::FatImage{}};
    const FuseVolume exfat{FuseVolume::ExfatImage{}};
    std::vector<std::string> skipped;
    for (const FuseVolume* volume : {&fat, &exfat}) {
        if (!volume->mounted()) {
            skipped.push_back(volume->why_not());
            continue;
        }
        ASSERT_NO_FATAL_FAILURE(
            run_cases({volume == &fat ? "FAT" : "exFAT", volume->path(), false}));
    }
    if (!skipped.empty()) {
        std::string why;
        for (const std::string& reason : skipped) {
            why += (why.empty() ? "" : "; ") + reason;
        }
        GTEST_SKIP() << "Skipped in part: " << why;
    }
}

// fusefat gives a file renamed over a placeholder the placeholder's times,
// which show once the kernel forgets what it knew of the file: on a volume
// mounted again, a renamed file and one changed in case (through a
// temporary name) still have their own.
TEST(Placeholder, TheRenamedFileKeepsItsTimes)
{
    FuseVolume fat{FuseVolume::FatImage{}};
    FuseVolume exfat{FuseVolume::ExfatImage{}};
    std::vector<std::string> skipped;
    for (FuseVolume* volume : {&fat, &exfat}) {
        if (!volume->mounted()) {
            skipped.push_back(volume->why_not());
            continue;
        }
        SCOPED_TRACE(volume == &fat ? "FAT" : "exFAT");
        constexpr time_t LONG_AGO = 1'000'000'000;  // 2001-09-09, an even second
        for (const char* name : {"a.txt", "c.txt"}) {
            ASSERT_NO_FATAL_FAILURE(write_file(*volume / name, name));
            const timespec times[2] = {{LONG_AGO, 0}, {LONG_AGO, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (*volume / name).c_str(), times, 0), 0);
        }
        {
            // Closed before the volume is unmounted, which it would keep busy.
            const FolderHandle folder = open_folder(volume->path());
            EXPECT_EQ(rename_without_replacing(folder, "a.txt", "b.txt"), SystemError());
            EXPECT_EQ(change_spelling(folder, "c.txt", "C.txt"), SystemError());
        }
        ASSERT_TRUE(volume->remount()) << volume->why_not();
        for (const char* name : {"b.txt", "C.txt"}) {
            struct stat st {};
            ASSERT_EQ(::stat((*volume / name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_mtim.tv_sec, LONG_AGO) << name;
        }
    }
    if (!skipped.empty()) {
        std::string why;
        for (const std::string& reason : skipped) {
            why += (why.empty() ? "" : "; ") + reason;
        }
        GTEST_SKIP() << "Skipped in part: " << why;
    }
}

// fusefat deletes the source of a rename that it refuses for its new name;
// the placeholder is refused first, so the source is never touched.
TEST(Placeholder, NameTheVolumeCannotStoreLeavesTheSourceAlone)
{
    const FuseVolume fat{FuseVolume::FatImage{}};
    if (!fat.mounted()) {
        GTEST_SKIP() << "Skipped: " << fat.why_not();
    }
    std::string accents;
    for (int i = 0; i < 127; ++i) {
        accents += "\xc3\xa9";  // é, 254 bytes in all
    }
    for (const std::string& new_name : {accents, std::string("a?b.txt")}) {
        SCOPED_TRACE(new_name);
        ASSERT_NO_FATAL_FAILURE(write_file(fat / "ca", "content"));
        EXPECT_NE(rename_without_replacing(open_folder(fat.path()), "ca", new_name.c_str()),
                  SystemError());
        EXPECT_EQ(contents(fat.path()), (std::map<std::string, std::string>{{"ca", "content"}}));
    }
}

// lowntfs-3g with ignore_case keeps every name in lower case: a change of
// case is not done, and says so, and the file keeps its name.
TEST(ChangeSpelling, SaysSoWhereTheVolumeDoesNotKeepTheSpelling)
{
    const FuseVolume ntfs{FuseVolume::LowerCaseNtfsImage{}};
    if (!ntfs.mounted()) {
        GTEST_SKIP() << "Skipped: " << ntfs.why_not();
    }
    ASSERT_NO_FATAL_FAILURE(write_file(ntfs / "photo.jpg", "photo"));
    EXPECT_EQ(change_spelling(open_folder(ntfs.path()), "photo.jpg", "PHOTO.jpg"),
              SPELLING_NOT_KEPT_ERROR);
    EXPECT_EQ(contents(ntfs.path()), (std::map<std::string, std::string>{{"photo.jpg", "photo"}}));
}

// Which volumes count the length of names in UTF-16 units, from the type
// that /proc/self/mountinfo gives them.
TEST(NameLimit, KnowsTheVolumesThatCountUtf16Units)
{
    const std::string mountinfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "45 27 0:40 / /media/fat rw,nosuid - fuse.fusefat fusefat rw,user_id=0\n"
        "46 27 8:17 / /media/stick rw,relatime shared:7 master:3 - vfat /dev/sdb1 rw,utf8\n"
        "47 27 8:33 / /media/disk rw - fuseblk.exfat /dev/sdc1 rw,user_id=0\n"
        "48 27 8:49 /sub /media/nt rw - fuseblk /dev/sdd1 rw\n";
    const struct {
        unsigned major, minor;
        const char* type;
        NameUnit unit;
    } cases[] = {
        {8, 1, "ext4", NameUnit::Bytes},
        {0, 40, "fuse.fusefat", NameUnit::Bytes},
        {8, 17, "vfat", NameUnit::Utf16Units},
        {8, 33, "fuseblk.exfat", NameUnit::Utf16Units},
        // A FUSE volume without a subtype could be anything.
        {8, 49, "fuseblk", NameUnit::Bytes},
        {9, 9, "", NameUnit::Bytes},
    };
    for (const auto& c : cases) {
        const std::string type = mount_type(mountinfo, c.major, c.minor);
        EXPECT_EQ(type, c.type) << c.major << ":" << c.minor;
        EXPECT_EQ(name_unit_of_type(type), c.unit) << c.type;
    }
    for (const char* utf16 : {"msdos", "exfat", "ntfs3", "fuse.ntfs-3g", "fuseblk.lowntfs-3g"}) {
        EXPECT_EQ(name_unit_of_type(utf16), NameUnit::Utf16Units) << utf16;
        EXPECT_TRUE(unicode_names_of_type(utf16)) << utf16;
    }
    // Names that must be Unicode: also where the program that mounted a
    // block device gave no subtype (exfat-fuse and ntfs-3g do so).
    for (const auto& [type, unicode] :
         std::vector<std::pair<const char*, bool>>{{"fuseblk", true},
                                                   {"fuse", true},
                                                   {"fuse.fusefat", false},
                                                   {"fuse.sshfs", false},
                                                   {"ext4", false},
                                                   {"", false}}) {
        EXPECT_EQ(unicode_names_of_type(type), unicode) << type;
    }
}

}  // namespace
}  // namespace quorvane
