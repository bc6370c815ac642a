// The recursive walk on real folders: trees deeper than any path the system
// takes, folders mounted twice, loops made by a bind mount, and a walk whose
// helper thread cannot start.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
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

#include "platform/listing.hpp"
#include "temp_dir.hpp"
#include "thread_start_fault.hpp"

namespace quorvane {
namespace {

using testing::FailingThreadStarts;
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

// Removes everything below the open folder `fd` through handles, which
// works at any depth; closes `fd`.
void remove_below(int fd)
{
    DIR* dir = ::fdopendir(fd);
    ASSERT_NE(dir, nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (entry->d_type == DT_DIR) {
            remove_below(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
            ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

TEST(RecursiveWalk, ListsATreeDeeperThanTheLongestPathTheSystemTakes)
{
    TempDir dir;
    // Each level is made relative to the handle of the one above, since no
    // path below PATH_MAX reaches the bottom; a file at every 500th level.
    constexpr int LEVELS = PATH_MAX / 2 + 100;
    std::vector<std::string> expected;
    std::string path = dir.path();
    int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 1; level <= LEVELS; ++level) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        const int below = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ASSERT_GE(below, 0);
        ::close(fd);
        fd = below;
        path += "/d";
        if (level % 500 == 0 || level == LEVELS) {
            const int file = ::openat(fd, "f.txt", O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(file, 0);
            ::close(file);
            expected.push_back(path + "/f.txt");
        }
    }
    ::close(fd);
    ASSERT_GT(expected.back().size(), static_cast<std::size_t>(PATH_MAX));

    EXPECT_EQ(listed(dir.path()), sorted(expected));
    remove_below(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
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
