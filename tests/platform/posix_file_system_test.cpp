// The batch's file system on real POSIX volumes: lookups that a volume
// refuses.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fuse_volume.hpp"
#include "platform/file_system.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::FuseVolume;
using testing::TempDir;

Lookup failed(int error) { return {Lookup::Outcome::Failed, error}; }

// Only "no such entry" proves a name free. A lookup the volume refuses, of
// the name or of its folder, fails with the volume's error, whether looked
// up alone or in a list long enough for two threads.
TEST(SystemFileSystem, ReportsTheLookupsAVolumeRefuses)
{
    TempDir backing;
    for (const char* name : {"a.txt", "locked/b.txt", "locked/sub/c.txt"}) {
        backing.file(name);
    }
    const FuseVolume volume{
        FuseVolume::FixedInodes{backing.path(), "locked", {{"broken", EIO}}}};
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    const struct {
        const char* path;
        Lookup expected;
    } cases[] = {
        {"a.txt", Lookup::present()},
        {"free.txt", Lookup::absent()},
        {"broken.txt", failed(EIO)},
        {"gone/a.txt", Lookup::absent()},
        {"locked/b.txt", failed(EACCES)},
        {"locked/free.txt", failed(EACCES)},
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

}  // namespace
}  // namespace quorvane
