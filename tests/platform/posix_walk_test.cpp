// The recursive walk on real folders: trees deeper than any path the system
// takes, folders mounted twice, loops made by a bind mount, folders that
// may be read but not searched, and a walk whose helper thread cannot
// start.

#include <gtest/gtest.h>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "deep_tree.hpp"
#include "fuse_volume.hpp"
#include "platform/listing.hpp"
#include "temp_dir.hpp"
#include "thread_start_fault.hpp"

namespace quorvane {
namespace {

using testing::EmptiedAtEnd;
using testing::FailingThreadStarts;
using testing::FuseVolume;
using testing::make_deep_folders;
using testing::make_file_at;
using testing::natives;
using testing::TempDir;

std::vector<std::string> sorted(std::vector<std::string> paths)
{
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> listed(const std::string& folder)
{
    const Result<PathList> files = list_files(folder, Walk::Recursive);
    EXPECT_TRUE(files.ok()) << (files.ok() ? "" : files.error().message);
    return files.ok() ? sorted(natives(files->to_vector())) : std::vector<std::string>{};
}

TEST(RecursiveWalk, ListsATreeDeeperThanTheLongestPathTheSystemTakes)
{
    TempDir dir;
    const EmptiedAtEnd emptied(dir.path());
    // A file at every 500th level and at the bottom.
    constexpr int LEVELS = PATH_MAX / 2 + 100;
    std::vector<std::string> expected;
    ASSERT_TRUE(make_deep_folders(dir.path(), LEVELS, "d",
                                  [&](int folder, int level, const std::string& path) {
                                      if (level % 500 != 0 && level != LEVELS) {
                                          return true;
                                      }
                                      expected.push_back(path + "/f.txt");
                                      return make_file_at(folder, "f.txt");
                                  }));
    ASSERT_GT(expected.back().size(), static_cast<std::size_t>(PATH_MAX));

    EXPECT_EQ(listed(dir.path()), sorted(expected));
}

// Runs `test` in a child process with a mount namespace of its own, so that
// its bind mounts vanish with it; gives the child's exit status, or skips
// when the system gives no mount namespace (no privilege for it).
void in_own_mount_namespace(const std::function<bool()>& test)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            std::_Exit(77);
        }
        std::_Exit(test() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no mount namespace for bind mounts here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

bool bind_mount(const std::string& from, const std::string& to)
{
    return ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

TEST(RecursiveWalk, ListsTwoSiblingFoldersThatReportTheSameDeviceAndInode)
{
    // One folder mounted at two places side by side: both report its device
    // and inode, and neither is inside the other.
    TempDir dir;
    dir.file("shared/photo.jpg");
    dir.folder("top/a");
    dir.folder("top/b");
    dir.file("top/c.txt");
    in_own_mount_namespace([&] {
        if (!bind_mount(dir / "shared", dir / "top/a") ||
            !bind_mount(dir / "shared", dir / "top/b")) {
            return false;
        }
        const std::vector<std::string> expected{dir / "top/a/photo.jpg", dir / "top/b/photo.jpg",
                                                dir / "top/c.txt"};
        return listed(dir / "top") == expected;
    });
}

TEST(RecursiveWalk, StopsAtAFolderThatIsItsOwnAncestor)
{
    // The top folder mounted inside itself: the walk lists each file once.
    TempDir dir;
    dir.file("top/a.txt");
    dir.file("top/sub/b.txt");
    dir.folder("top/sub/loop");
    in_own_mount_namespace([&] {
        if (!bind_mount(dir / "top", dir / "top/sub/loop")) {
            return false;
        }
        const std::vector<std::string> expected{dir / "top/a.txt", dir / "top/sub/b.txt"};
        return listed(dir / "top") == expected;
    });
}

// Runs `test` in a child process that a folder's permission bits bind, and
// expects it to give true: root passes every permission check, so a child
// of root takes the user id of nobody first.
void as_unprivileged_user(const std::function<bool()>& test)
{
    constexpr uid_t NOBODY = 65534;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
             ::setresuid(NOBODY, NOBODY, NOBODY) != 0)) {
            std::_Exit(77);
        }
        std::_Exit(test() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 77) << "could not take the user id of nobody";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A folder that may be read but not searched lists names that no call can
// reach, so no file of it could be renamed: the walk leaves them out, as it
// leaves out folders it cannot read, also at the top of a scan.
TEST(RecursiveWalk, LeavesOutTheEntriesOfAFolderItCannotSearch)
{
    const std::vector<std::string> names{"a.txt", "locked/b.txt", "locked/c.txt",
                                         "locked/sub/d.txt", "open/e.txt"};
    {
        SCOPED_TRACE("a folder whose permission bits give read but not search");
        TempDir dir;
        for (const std::string& name : names) {
            dir.file(name);
        }
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod((dir / "locked").c_str(), 0644), 0);
        as_unprivileged_user([&] {
            const Result<PathList> top = list_files(dir / "locked", Walk::Flat);
            return listed(dir.path()) == std::vector{dir / "a.txt", dir / "open/e.txt"} &&
                   top.ok() && top->size() == 0;
        });
        // So that the folder can be removed by a user other than root.
        ::chmod((dir / "locked").c_str(), 0755);
    }
    {
        SCOPED_TRACE("a volume that refuses every lookup inside a folder, to root too");
        TempDir backing;
        for (const std::string& name : names) {
            backing.file(name);
        }
        const FuseVolume volume{FuseVolume::FixedInodes{backing.path(), "locked"}};
        if (!volume.mounted()) {
            GTEST_SKIP() << "Skipped: " << volume.why_not();
        }
        EXPECT_EQ(listed(volume.path()), (std::vector{volume / "a.txt", volume / "open/e.txt"}));
        const Result<PathList> top = list_files(volume / "locked", Walk::Flat);
        ASSERT_TRUE(top.ok());
        EXPECT_EQ(top->size(), 0u);
    }
}

TEST(RecursiveWalk, ListsEverythingOnOneThreadWhenNoThreadCanStart)
{
    TempDir dir;
    std::vector<std::string> expected;
    for (const std::string name : {"a.txt", "one/b.txt", "one/deeper/c.txt", "two/d.txt"}) {
        dir.file(name);
        expected.push_back(dir / name);
    }
    const FailingThreadStarts failing;
    EXPECT_EQ(listed(dir.path()), sorted(expected));
    EXPECT_GT(failing.refused(), 0);
}

}  // namespace
}  // namespace quorvane
