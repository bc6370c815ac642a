// The batch's file system on real POSIX volumes: folders deeper than the
// longest path the system takes, and lookups that a volume refuses.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "deep_tree.hpp"
#include "fuse_volume.hpp"
#include "platform/file_system.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::EmptiedAtEnd;
using testing::FuseVolume;
using testing::make_deep_folders;
using testing::make_file_at;
using testing::TempDir;

Lookup failed(int error) { return {Lookup::Outcome::Failed, SystemError(error)}; }

// The scan lists files whose paths pass PATH_MAX; the batch reaches their
// folder as well, for every call it makes there.
TEST(SystemFileSystem, ReachesAFolderPastTheLongestPathTheSystemTakes)
{
    TempDir dir;
    const EmptiedAtEnd emptied(dir.path());
    constexpr int LEVELS = 60;
    std::string bottom;
    ASSERT_TRUE(make_deep_folders(dir.path(), LEVELS, std::string(70, 'd'),
                                  [&](int folder, int level, const std::string& path) {
                                      bottom = path;
                                      return level < LEVELS || make_file_at(folder, "a.txt");
                                  }));
    ASSERT_GT(bottom.size(), static_cast<std::size_t>(PATH_MAX));

    SystemFileSystem fs;
    EXPECT_EQ(fs.exists(bottom + "/a.txt"), Lookup::present());
    EXPECT_EQ(fs.exists(bottom + "/b.txt"), Lookup::absent());
    EXPECT_EQ(fs.entries(bottom).value(), std::vector<std::string>{"a.txt"});
    EXPECT_GE(fs.name_limit(bottom).length, 255u);
    EXPECT_EQ(fs.rename(bottom + "/a.txt", bottom + "/b.txt"), SystemError());
    EXPECT_EQ(fs.exists(bottom + "/a.txt"), Lookup::absent());
    EXPECT_EQ(fs.exists(bottom + "/b.txt"), Lookup::present());
    // Below it, a folder that is not there holds nothing, and a name longer
    // than any path cannot be looked up.
    EXPECT_EQ(fs.exists(bottom + "/gone/a.txt"), Lookup::absent());
    EXPECT_EQ(fs.exists(bottom + "/" + std::string(PATH_MAX, 'x') + "/a.txt"),
              failed(ENAMETOOLONG));
}

// Only "no such entry" proves a name free. A lookup the volume refuses, of
// the name or of its folder, fails with the volume's error, whether looked
// up alone or in a list long enough for two threads.
TEST(SystemFileSystem, ReportsTheLookupsAVolumeRefuses)
{
    TempDir backing;
    for (const char* name : {"a.txt", "locked/b.txt", "locked/sub/c.txt"}) {
        backing.file(name);
    }
    const FuseVolume volume{FuseVolume::FixedInodes{backing.path(), "locked", {{"broken", EIO}}}};
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    const struct {
        const char* path;
        Lookup expected;
    } cases[] = {
        {"a.txt", Lookup::present()},         {"free.txt", Lookup::absent()},
        {"broken.txt", failed(EIO)},          {"gone/a.txt", Lookup::absent()},
        {"locked/b.txt", failed(EACCES)},     {"locked/free.txt", failed(EACCES)},
        {"locked/sub/c.txt", failed(EACCES)},  // the folder cannot be opened
    };
    SystemFileSystem fs;
    for (const auto& c : cases) {
        EXPECT_EQ(fs.exists(volume / c.path), c.expected) << c.path;
    }
    std::vector<std::string> paths;
    std::vector<Lookup> expected;
    for (int i = 0; i < 1500; ++i) {
        const auto& c = cases[i % std::size(cases)];
        paths.push_back(volume / c.path);
        expected.push_back(c.expected);
    }
    std::vector<const std::string*> list;
    for (const std::string& path : paths) {
        list.push_back(&path);
    }
    WorkProgress progress;
    EXPECT_EQ(fs.exist_each(list, &progress), expected);
    EXPECT_EQ(progress.done(), paths.size());
}

// On a volume that makes every lookup wait, a list is looked up and read
// many paths at a time: each path still gets what exists() and identity()
// give it alone, present, absent, refused or in a folder that is not there,
// and each counts as one step.
TEST(SystemFileSystem, ReadsAListOnASlowVolumeAsOnePathAtATime)
{
    TempDir backing;
    for (const char* name : {"a/1.txt", "a/2.txt", "b/c/1.txt", "b/c/2.txt"}) {
        backing.file(name);
    }
    const FuseVolume volume{FuseVolume::WithLatency{backing.path(),
                                                    std::chrono::milliseconds(1),
                                                    std::chrono::milliseconds(1),
                                                    {},
                                                    {{"broken", EIO}}}};
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    const char* const kinds[] = {"a/1.txt",    "a/free.txt", "b/c/2.txt", "b/c/broken.txt",
                                 "gone/1.txt", "a/2.txt",    "b/free.txt"};
    std::vector<std::string> paths;
    for (int i = 0; i < 300; ++i) {
        paths.push_back(volume / kinds[i % std::size(kinds)]);
    }
    std::vector<const std::string*> list;
    for (const std::string& path : paths) {
        list.push_back(&path);
    }
    SystemFileSystem fs;
    WorkProgress looked_up;
    WorkProgress read;
    const std::vector<Lookup> found = fs.exist_each(list, &looked_up);
    const std::vector<FileIdentity> identities = fs.identity_each(list, &read);
    ASSERT_EQ(found.size(), paths.size());
    ASSERT_EQ(identities.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(found[i], fs.exists(paths[i])) << paths[i];
        EXPECT_EQ(identities[i], fs.identity(paths[i])) << paths[i];
    }
    EXPECT_EQ(found[3], failed(EIO));
    EXPECT_EQ(identities[0].kind, FileIdentity::Kind::File);
    EXPECT_EQ(looked_up.done(), paths.size());
    EXPECT_EQ(read.done(), paths.size());
}

}  // namespace
}  // namespace quorvane
