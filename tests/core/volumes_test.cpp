// Rename batches on real volumes: a FAT image mounted through FUSE, which
// ignores case; a FUSE pass-through that reports one inode number for every
// file and refuses chosen lookups; and a tree on the local disk deeper than
// any path the system takes. The plan, its check and the renames run as
// APPLY RENAMES runs them, on this machine's file system.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/apply_changes.hpp"
#include "core/check_plan.hpp"
#include "core/messages.hpp"
#include "core/name_rules.hpp"
#include "core/rename_plan.hpp"
#include "deep_tree.hpp"
#include "fuse_volume.hpp"
#include "platform/listing.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::EmptiedAtEnd;
using testing::FuseVolume;
using testing::make_deep_folders;
using testing::make_file_at;
using testing::TempDir;

// Each file holds its own first name, so that a renamed file still tells
// which one it was.
void make_files(const std::string& folder, const std::vector<std::string>& names)
{
    ::mkdir(folder.c_str(), 0755);
    for (const std::string& name : names) {
        std::ofstream(folder + "/" + name, std::ios::binary) << name;
    }
}

// The folder's entries by their exact names, each with what it holds.
std::map<std::string, std::string> contents(const std::string& folder)
{
    std::map<std::string, std::string> found;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        ADD_FAILURE() << "cannot list " << folder;
        return found;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            std::ifstream in(folder + "/" + name, std::ios::binary);
            found[name].assign(std::istreambuf_iterator<char>(in), {});
        }
    }
    ::closedir(dir);
    return found;
}

struct Renamed {
    std::string to;
    std::string from;  // what the file held: its first name
};
std::map<std::string, std::string> holding(const std::vector<Renamed>& files)
{
    std::map<std::string, std::string> out;
    for (const Renamed& file : files) {
        out[file.to] = file.from;
    }
    return out;
}

struct Outcome {
    PlanCheck::Verdict verdict;
    std::vector<Text> listed;  // below the folder
    BatchResult batch;
};

// The plan {name, new name} for files of `folder`, checked and, when ready,
// carried out.
Outcome rename_batch(const std::string& folder,
                     const std::vector<std::pair<std::string, Text>>& renames)
{
    RenamePlan plan;
    for (const auto& [name, new_name] : renames) {
        plan.push_back({FilePath(folder + "/" + name), new_name});
    }
    SystemFileSystem fs;
    PlanCheck check = check_plan(plan, fs);
    Outcome outcome{check.verdict, {}, {}};
    // Paths are listed below the folder; an invalid name's row as it is.
    for (const Text& line : check.listed) {
        outcome.listed.push_back(check.verdict == PlanCheck::Verdict::InvalidNames
                                     ? line
                                     : line.substr(folder.size() + 1));
    }
    if (check.verdict == PlanCheck::Verdict::Ready) {
        outcome.batch = apply_changes(check.changes, fs);
    }
    return outcome;
}

// Specific Match as the window runs it.
std::vector<std::pair<std::string, Text>> specific_match(const std::vector<std::string>& names,
                                                         TextView match, TextView replacement)
{
    std::vector<std::pair<std::string, Text>> renames;
    for (const std::string& name : names) {
        renames.emplace_back(name, match_new_name(decode_name(name), match, replacement));
    }
    return renames;
}

struct VolumeCase {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::pair<std::string, Text>> renames;
    PlanCheck::Verdict verdict;
    std::vector<Text> listed;
    std::vector<Renamed> after;
};

// Runs each case in a folder of its own: the files are made and inspected
// below `files_root`, and the batch runs on the same folder as seen below
// `volume_root` (the two differ for a pass-through and its backing folder).
void run_cases(const std::string& volume_root, const std::string& files_root,
               const std::vector<VolumeCase>& cases)
{
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const VolumeCase& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string folder = "/case" + std::to_string(i);
        make_files(files_root + folder, c.files);
        const Outcome outcome = rename_batch(volume_root + folder, c.renames);
        EXPECT_EQ(outcome.verdict, c.verdict);
        EXPECT_EQ(outcome.listed, c.listed);
        EXPECT_FALSE(outcome.batch.error) << outcome.batch.error->message;
        EXPECT_EQ(contents(files_root + folder), holding(c.after));
    }
}

using Verdict = PlanCheck::Verdict;

// Volumes that find a file under every spelling of its name and report
// another inode number for each spelling, with neither a no-replace rename
// nor hard links (FAT through fusefat, exFAT through exfat-fuse).
void run_case_blind_cases(const FuseVolume& volume)
{
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    const std::vector<std::string> greek{"alpha.txt", "beta.txt", "gamma.txt"};
    run_cases(
        volume.path(), volume.path(),
        {
            {"Specific Match a -> A changes the spelling on disk",
             greek,
             specific_match(greek, U"a", U"A"),
             Verdict::Ready,
             {},
             {{"AlphA.txt", "alpha.txt"}, {"betA.txt", "beta.txt"}, {"gAmmA.txt", "gamma.txt"}}},
            {"the extension's case alone",
             {"photo.jpg"},
             {{"photo.jpg", U"photo.JPG"}},
             Verdict::Ready,
             {},
             {{"photo.JPG", "photo.jpg"}}},
            {"two new names that differ only in case are one file here",
             {"one.txt", "two.txt"},
             {{"one.txt", U"Same.txt"}, {"two.txt", U"same.txt"}},
             Verdict::Conflicts,
             {U"same.txt"},
             {{"one.txt", "one.txt"}, {"two.txt", "two.txt"}}},
            {"another file found under the new name",
             {"a.txt", "b.txt"},
             {{"a.txt", U"B.txt"}},
             Verdict::Conflicts,
             {U"B.txt"},
             {{"a.txt", "a.txt"}, {"b.txt", "b.txt"}}},
        });
}

TEST(FatVolume, ChangesCaseAndRefusesWhatWouldCollide)
{
    run_case_blind_cases(FuseVolume{FuseVolume::FatImage{}});
}

TEST(ExfatVolume, ChangesCaseAndRefusesWhatWouldCollide)
{
    run_case_blind_cases(FuseVolume{FuseVolume::ExfatImage{}});
}

// A volume that stores every name in lower case: a change of case stops the
// batch, says why, and the file keeps its name.
TEST(LowerCaseVolume, StopsAChangeOfCaseItDoesNotKeep)
{
    const FuseVolume ntfs{FuseVolume::LowerCaseNtfsImage{}};
    if (!ntfs.mounted()) {
        GTEST_SKIP() << "Skipped: " << ntfs.why_not();
    }
    make_files(ntfs / "photos", {"photo.jpg", "zebra.jpg"});
    const Outcome outcome =
        rename_batch(ntfs / "photos", {{"photo.jpg", U"PHOTO.jpg"}, {"zebra.jpg", U"Zebra.jpg"}});
    ASSERT_EQ(outcome.verdict, Verdict::Ready);
    ASSERT_TRUE(outcome.batch.error);
    EXPECT_EQ(outcome.batch.done, 0u);
    EXPECT_EQ(messages::stopped(outcome.batch.done, *outcome.batch.error),
              "Rename stopped after 0 file(s).\n\nThe volume did not keep the new letter case; "
              "the file keeps its old name: '" +
                  ntfs.path() + "/photos/photo.jpg' -> '" + ntfs.path() + "/photos/PHOTO.jpg'");
    EXPECT_EQ(contents(ntfs / "photos"),
              holding({{"photo.jpg", "photo.jpg"}, {"zebra.jpg", "zebra.jpg"}}));
}

// A new name that is not well-formed UTF-8 (here the bytes of an encoded
// surrogate) cannot be stored by a volume of UTF-16 names, and is refused
// before any rename; a volume of bytes takes it.
TEST(Utf16Volume, RefusesANewNameThatIsNotUnicode)
{
    const std::string surrogate = "b\xED\xA0\x80.txt";
    TempDir local;
    make_files(local / "files", {"a.txt"});
    EXPECT_EQ(rename_batch(local / "files", {{"a.txt", decode_name(surrogate)}}).verdict,
              Verdict::Ready);
    EXPECT_EQ(contents(local / "files"), holding({{surrogate, "a.txt"}}));

    // exfat-fuse, which mounts with no subtype, reports such a rename done
    // and cannot list the folder again.
    const FuseVolume volume{FuseVolume::ExfatImage{}};
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    make_files(volume / "files", {"a.txt", "c.txt"});
    const Outcome outcome =
        rename_batch(volume / "files", {{"a.txt", decode_name(surrogate)}, {"c.txt", U"d.txt"}});
    EXPECT_EQ(outcome.verdict, Verdict::InvalidNames);
    EXPECT_EQ(outcome.listed, std::vector<Text>{U"a.txt  ->  " + decode_name(surrogate)});
    EXPECT_EQ(contents(volume / "files"), holding({{"a.txt", "a.txt"}, {"c.txt", "c.txt"}}));
}

// Two different files that report the same device and inode number, one
// link each: neither is ever taken for the other.
TEST(FixedInodeVolume, NeverTakesAnotherFileForTheFileItself)
{
    TempDir backing;
    const FuseVolume volume{FuseVolume::FixedInodes{backing.path()}};
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    struct stat first;
    struct stat second;
    make_files(backing / "probe", {"x", "y"});
    ASSERT_EQ(::stat((volume / "probe/x").c_str(), &first), 0);
    ASSERT_EQ(::stat((volume / "probe/y").c_str(), &second), 0);
    ASSERT_EQ(first.st_ino, second.st_ino) << "the volume should report one inode number";

    const std::vector<std::string> images{"IMG_a.jpg", "b.jpg"};
    run_cases(volume.path(), backing.path(),
              {
                  {"Specific Match IMG_a -> b onto an existing b.jpg",
                   images,
                   specific_match({"IMG_a.jpg"}, U"IMG_a", U"b"),
                   Verdict::Conflicts,
                   {U"b.jpg"},
                   {{"IMG_a.jpg", "IMG_a.jpg"}, {"b.jpg", "b.jpg"}}},
                  {"a change of case onto a file spelled so",
                   {"photo.JPG", "photo.jpg"},
                   {{"photo.JPG", U"photo.jpg"}},
                   Verdict::Conflicts,
                   {U"photo.jpg"},
                   {{"photo.JPG", "photo.JPG"}, {"photo.jpg", "photo.jpg"}}},
                  {"a free name",
                   images,
                   specific_match({"IMG_a.jpg"}, U"IMG_a", U"c"),
                   Verdict::Ready,
                   {},
                   {{"c.jpg", "IMG_a.jpg"}, {"b.jpg", "b.jpg"}}},
              });
}

// Lookups that the volume refuses prove neither that a name is free nor
// that it is taken: the batch is cancelled before anything is renamed, and
// each such destination is listed in plan order with the system's reason,
// before any conflict. A folder that cannot be searched fails the lookups
// of its names; one inside it cannot even be opened.
TEST(FixedInodeVolume, CancelsTheBatchWhereALookupFails)
{
    TempDir backing;
    const FuseVolume volume{
        FuseVolume::FixedInodes{backing.path(), "locked", {{"denied", EACCES}, {"broken", EIO}}}};
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    const std::vector<std::string> abc{"a.txt", "b.txt", "c.txt"};
    const std::vector<Renamed> untouched{
        {"a.txt", "a.txt"}, {"b.txt", "b.txt"}, {"c.txt", "c.txt"}};
    run_cases(volume.path(), backing.path(),
              {
                  {"new names whose lookups fail, beside a free one",
                   abc,
                   {{"a.txt", U"x.txt"}, {"b.txt", U"denied.txt"}, {"c.txt", U"broken.txt"}},
                   Verdict::CannotCheck,
                   {U"denied.txt: Permission denied", U"broken.txt: Input/output error"},
                   untouched},
                  {"a failed lookup and a taken name",
                   abc,
                   {{"a.txt", U"c.txt"}, {"b.txt", U"denied.txt"}},
                   Verdict::CannotCheck,
                   {U"denied.txt: Permission denied"},
                   untouched},
              });

    make_files(backing / "locked", {"a.txt", "b.txt"});
    make_files(backing / "locked/sub", {"c.txt"});
    const Outcome unsearched =
        rename_batch(volume / "locked", {{"a.txt", U"x.txt"}, {"b.txt", U"y.txt"}});
    EXPECT_EQ(unsearched.verdict, Verdict::CannotCheck);
    EXPECT_EQ(unsearched.listed,
              (std::vector<Text>{U"x.txt: Permission denied", U"y.txt: Permission denied"}));
    const Outcome unopened = rename_batch(volume / "locked/sub", {{"c.txt", U"z.txt"}});
    EXPECT_EQ(unopened.verdict, Verdict::CannotCheck);
    EXPECT_EQ(unopened.listed, std::vector<Text>{U"z.txt: Permission denied"});
    EXPECT_EQ(contents(backing / "locked/sub"),
              (std::map<std::string, std::string>{{"c.txt", "c.txt"}}));
}

// What each level of a deep tree holds, top level first: its files and
// what they hold, the next level's folder left out.
std::vector<std::map<std::string, std::string>> files_by_level(const std::string& top, int levels,
                                                               const std::string& folder_name)
{
    std::vector<std::map<std::string, std::string>> out;
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 1; level <= levels && fd >= 0; ++level) {
        const int below = ::openat(fd, folder_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = below;
        DIR* dir = fd < 0 ? nullptr : ::fdopendir(::dup(fd));
        if (dir == nullptr) {
            break;
        }
        std::map<std::string, std::string>& files = out.emplace_back();
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_type != DT_REG) {
                continue;
            }
            std::string& content = files[entry->d_name];
            const int file = ::openat(fd, entry->d_name, O_RDONLY | O_CLOEXEC);
            char buffer[64];
            const ssize_t size = file < 0 ? 0 : ::read(file, buffer, sizeof buffer);
            content.assign(buffer, static_cast<std::size_t>(std::max<ssize_t>(size, 0)));
            if (file >= 0) {
                ::close(file);
            }
        }
        ::closedir(dir);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return out;
}

// The scan lists the files of a tree whose paths pass the longest path the
// system takes, opening each folder relative to its parent. The check and
// the renames must reach those folders as well: a name taken at the bottom
// is a conflict found by the check, and a batch with free names renames
// every file.
TEST(DeepTree, ChecksAndRenamesFilesWhosePathsPassTheSystemsLimit)
{
    constexpr int LEVELS = 60;
    const std::string folder_name(70, 'd');
    for (const bool taken_at_bottom : {false, true}) {
        SCOPED_TRACE(taken_at_bottom ? "the new name taken at the bottom" : "free new names");
        TempDir dir;
        const EmptiedAtEnd emptied(dir.path());
        std::vector<std::map<std::string, std::string>> before;
        std::string bottom;
        ASSERT_TRUE(make_deep_folders(
            dir.path(), LEVELS, folder_name, [&](int folder, int level, const std::string& path) {
                const std::string content = "file " + std::to_string(level);
                std::map<std::string, std::string>& files = before.emplace_back();
                files["f.txt"] = content;
                bottom = path;
                // A folder takes the name, so that the scan does not list
                // it among the files of the batch.
                if (taken_at_bottom && level == LEVELS && ::mkdirat(folder, "g.txt", 0755) != 0) {
                    return false;
                }
                return make_file_at(folder, "f.txt", content);
            }));
        ASSERT_GT(bottom.size(), static_cast<std::size_t>(PATH_MAX));

        const Result<PathList> scanned = list_files(dir.path(), Walk::Recursive);
        ASSERT_TRUE(scanned.ok());
        ASSERT_EQ(scanned->size(), static_cast<std::size_t>(LEVELS));
        const Result<RenamePlan> plan =
            build_plan(scanned->to_vector(), [](std::string_view name, std::uint64_t) {
                return Result<Text>(match_new_name(decode_name(name), U"f", U"g"));
            });
        ASSERT_TRUE(plan.ok());
        SystemFileSystem fs;
        const PlanCheck check = check_plan(*plan, fs);
        std::vector<std::map<std::string, std::string>> after = before;
        if (taken_at_bottom) {
            EXPECT_EQ(check.verdict, Verdict::Conflicts);
            EXPECT_EQ(check.listed, std::vector<Text>{decode_name(bottom + "/g.txt")});
        } else {
            ASSERT_EQ(check.verdict, Verdict::Ready);
            EXPECT_EQ(check.changes.size(), static_cast<std::size_t>(LEVELS));
            const BatchResult batch = apply_changes(check.changes, fs);
            EXPECT_EQ(batch.done, static_cast<std::size_t>(LEVELS));
            EXPECT_FALSE(batch.error) << batch.error->message;
            for (std::map<std::string, std::string>& files : after) {
                files = {{"g.txt", files["f.txt"]}};
            }
        }
        EXPECT_EQ(files_by_level(dir.path(), LEVELS, folder_name), after);
    }
}

}  // namespace
}  // namespace quorvane
