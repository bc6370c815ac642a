// The recursive walk on real folders: trees deeper than any path the system
// takes, folders mounted twice, loops made by a bind mount, and a walk whose
// helper thread cannot start.

#include <gtest/gtest.h>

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
#include "platform/listing.hpp"
#include "temp_dir.hpp"
#include "thread_start_fault.hpp"

namespace quorvane {
namespace {

using testing::FailingThreadStarts;
using testing::make_deep_folders;
using testing::make_file_at;
using testing::natives;
using testing::remove_below;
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
    remove_below(dir.path());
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
        if (!bind_mount(dir / "shared", dir / "top/a") || !bind_mount(dir / "shared", dir / "top/b")) {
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
