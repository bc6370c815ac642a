// The recursive walk on real folders: trees deeper than any path the system
// takes, folders mounted twice, loops made by a bind mount, folders that
// may be read but not searched, walks whose threads cannot start or that
// run short of descriptors, the walk of many folders at once against the
// walk of one at a time, and volumes that wait at every listing.

#include <gtest/gtest.h>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "deep_tree.hpp"
#include "descriptor_limit.hpp"
#include "fuse_volume.hpp"
#include "platform/listing.hpp"
#include "platform/walk_threads.hpp"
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
using testing::with_descriptors_left;
using namespace std::chrono_literals;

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

const WalkThreads ONE_AT_A_TIME{1, 1};
const WalkThreads SIXTEEN_AT_ONCE{16, 16};

// The files of a walk below `top`, folder by folder (relative to `top`),
// each folder's names in the order the walk gave them: two walks that list
// the same files alike give the same value, whatever order their folders
// came in. None when the walk failed.
using FilesByFolder = std::map<std::string, std::vector<std::string>>;
std::optional<FilesByFolder> walked(const std::string& top, WalkThreads threads)
{
    const Result<PathList> files = list_files(top, Walk::Recursive, nullptr, threads);
    if (!files.ok()) {
        return std::nullopt;
    }
    FilesByFolder out;
    for (const FilePath& file : files->to_vector()) {
        const std::string relative = file.native().substr(top.size() + 1);
        const std::size_t slash = relative.rfind('/');
        out[slash == std::string::npos ? "" : relative.substr(0, slash)].push_back(
            relative.substr(slash + 1));
    }
    return out;
}

// The sorted relative paths of `files`.
std::vector<std::string> paths_of(const FilesByFolder& files)
{
    std::vector<std::string> out;
    for (const auto& [folder, names] : files) {
        for (const std::string& name : names) {
            out.push_back(folder.empty() ? name : folder + "/" + name);
        }
    }
    return sorted(out);
}

// Gives read, write and search permission on `folder` and every folder
// below it back, so that a test's folder can be removed by any user.
void open_up(const std::string& folder)
{
    ::chmod(folder.c_str(), 0755);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (entry->d_type == DT_DIR && name != "." && name != "..") {
            open_up(folder + "/" + name);
        }
    }
    ::closedir(dir);
}

// Names in several scripts, and one that is not UTF-8.
const std::vector<std::string> NAMES{
    "plain.txt",
    "caf\xC3\xA9 cr\xC3\xA8me.jpg",                          // café crème
    "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3.pdf",                  // ΟΔΟΣ
    "\xE6\x9D\xB1\xE4\xBA\xAC\xE5\x86\x99\xE7\x9C\x9F.png",  // 東京写真
    "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D.txt",                  // שלום
    "\xF0\x9F\x98\x80 smile.txt",                            // 😀
    "latin1-\xE9t\xE9.txt",                                  // not UTF-8
};

// The part every tree of the table below has: twenty folders of a few
// files, so that folders wait to be taken, some a level deeper; names in
// several scripts; links to a file (listed), to a folder and to nothing
// (both left out). Gives the files a walk finds, relative to `top`.
std::vector<std::string> make_common_part(const TempDir& dir, const std::string& top)
{
    std::vector<std::string> files;
    for (int i = 0; i < 20; ++i) {
        const std::string folder = top + "/" + NAMES[static_cast<std::size_t>(i) % NAMES.size()] +
                                   "-" + std::to_string(i) + (i % 3 == 0 ? "/deeper" : "");
        for (std::size_t n = 0; n < 3; ++n) {
            const std::string name = NAMES[(static_cast<std::size_t>(i) + n) % NAMES.size()];
            dir.file(folder + "/" + name);
            files.push_back(folder.substr(top.size() + 1) + "/" + name);
        }
    }
    dir.file(top + "/" + NAMES[1]);
    files.push_back(NAMES[1]);
    dir.link(dir / (top + "/" + NAMES[1]), top + "/link to file.txt");
    files.push_back("link to file.txt");
    dir.link(dir / (top + "/plain.txt-0"), top + "/link to folder");
    dir.link(dir / (top + "/missing"), top + "/link to nothing.txt");
    return files;
}

// A case of the table: makes its part of the tree below `top` (as root
// where the test runs as root) and gives the files a walk should find in
// it, relative to `top`. `in_child`, when set, runs in the walking process
// before it takes an unprivileged user id, in a mount namespace of its own:
// false there skips the case.
struct TreeCase {
    const char* what;
    std::function<std::vector<std::string>(const TempDir&, const std::string& top)> make;
    std::function<bool(const TempDir&, const std::string& top)> in_child = {};
};

std::vector<std::string> make_random_part(const TempDir& dir, const std::string& top)
{
    std::vector<std::string> files;
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    const auto below = [&state](std::size_t n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::size_t>(state % n);
    };
    // Folders whose parent is any folder made before: trees of every width
    // and depth.
    std::vector<std::string> folders{"random"};
    for (int i = 0; i < 150; ++i) {
        folders.push_back(folders[below(folders.size())] + "/" + std::to_string(i) + "-" +
                          NAMES[below(NAMES.size())]);
        dir.folder(top + "/" + folders.back());
    }
    for (int i = 0; i < 400; ++i) {
        const std::string file =
            folders[below(folders.size())] + "/" + std::to_string(i) + NAMES[below(NAMES.size())];
        dir.file(top + "/" + file);
        files.push_back(file);
    }
    return files;
}

const TreeCase TREE_CASES[] = {
    {"a folder that cannot be read",
     [](const TempDir& dir, const std::string& top) {
         dir.file(top + "/locked/hidden.txt");
         dir.file(top + "/locked/below/hidden.txt");
         ::chmod((dir / (top + "/locked")).c_str(), 0);
         return std::vector<std::string>{};
     }},
    {"a folder that may be read but not searched",
     [](const TempDir& dir, const std::string& top) {
         dir.file(top + "/unsearchable/hidden.txt");
         dir.file(top + "/unsearchable/below/hidden.txt");
         ::chmod((dir / (top + "/unsearchable")).c_str(), 0644);
         return std::vector<std::string>{};
     }},
    {"links that lead round in a circle and up the tree",
     [](const TempDir& dir, const std::string& top) {
         dir.file(top + "/circle/f.txt");
         dir.link(dir / (top + "/circle/b"), top + "/circle/a");
         dir.link(dir / (top + "/circle/a"), top + "/circle/b");
         dir.link(dir / top, top + "/circle/up");
         return std::vector<std::string>{"circle/f.txt"};
     }},
    {"the top folder mounted inside itself",
     [](const TempDir& dir, const std::string& top) {
         dir.file(top + "/sub/f.txt");
         dir.folder(top + "/sub/loop");
         return std::vector<std::string>{"sub/f.txt"};
     },
     [](const TempDir& dir, const std::string& top) {
         return ::unshare(CLONE_NEWNS) == 0 &&
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                bind_mount(dir / top, dir / (top + "/sub/loop"));
     }},
    {"a random tree", make_random_part},
};

// The walk of many folders at once lists each folder as the walk of one
// folder at a time does: the same files, each folder's in the same order,
// and those the tree holds. Each case runs in a child process under an
// unprivileged user id, which permission bits bind.
TEST(RecursiveWalk, ListsAsTheWalkOfOneFolderAtATimeDoes)
{
    for (const TreeCase& tree : TREE_CASES) {
        SCOPED_TRACE(tree.what);
        TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        std::vector<std::string> expected = make_common_part(dir, "top");
        const std::vector<std::string> own = tree.make(dir, "top");
        expected.insert(expected.end(), own.begin(), own.end());
        const std::string top = dir / "top";

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (tree.in_child && !tree.in_child(dir, "top")) {
                std::_Exit(77);
            }
            constexpr uid_t NOBODY = 65534;
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
                 ::setresuid(NOBODY, NOBODY, NOBODY) != 0)) {
                std::_Exit(3);
            }
            const auto one = walked(top, ONE_AT_A_TIME);
            const auto many = walked(top, SIXTEEN_AT_ONCE);
            std::_Exit(!one || !many                         ? 4
                       : *many != *one                       ? 5
                       : paths_of(*many) != sorted(expected) ? 6
                                                             : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        open_up(top);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77) {
            std::printf("Skipped %s: no mount namespace for bind mounts here\n", tree.what);
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "3: could not take the user id of nobody, 4: a walk failed, "
               "5: the walks differ, 6: the walks missed or added files";
    }
}

TEST(RecursiveWalk, ListsEverythingOnOneThreadWhenNoThreadCanStart)
{
    TempDir dir;
    std::vector<std::string> expected;
    for (const std::string name : {"a.txt", "one/b.txt", "one/deeper/c.txt", "two/d.txt"}) {
        dir.file(name);
        expected.push_back(name);
    }
    for (const WalkThreads threads : {walk_threads(), SIXTEEN_AT_ONCE}) {
        const FailingThreadStarts failing;
        const auto files = walked(dir.path(), threads);
        ASSERT_TRUE(files);
        EXPECT_EQ(paths_of(*files), sorted(expected));
        EXPECT_GT(failing.refused(), 0);
    }
}

// Folders in flight each hold a descriptor: a walk that runs out lists the
// rest with fewer folders at once, and lists everything that a walk of one
// folder at a time lists with the descriptors left. Three are what that
// walk needs here: the top folder, a folder below it and one below that.
TEST(RecursiveWalk, ListsEveryFolderWithFewDescriptorsLeft)
{
    TempDir dir;
    for (int i = 0; i < 30; ++i) {
        for (int j = 0; j < 3; ++j) {
            dir.file("f" + std::to_string(i) + "/g" + std::to_string(j) + "/file.txt");
        }
        dir.file("f" + std::to_string(i) + "/file.txt");
    }
    const auto whole = walked(dir.path(), ONE_AT_A_TIME);
    ASSERT_TRUE(whole);
    ASSERT_EQ(paths_of(*whole).size(), 120u);
    // Each walk runs once with descriptors to spare first. The undefined
    // behaviour sanitizer checks a virtual call, the first time it meets
    // the object's type, by writing the object's table to a pipe: with no
    // descriptor left it cannot, and takes the new thread's first call for
    // one on an object of the wrong type.
    for (const WalkThreads threads : {ONE_AT_A_TIME, SIXTEEN_AT_ONCE}) {
        EXPECT_EQ(walked(dir.path(), threads), whole) << threads.while_fast << " at once";
    }
    for (const WalkThreads threads : {ONE_AT_A_TIME, SIXTEEN_AT_ONCE}) {
        std::optional<FilesByFolder> short_of_descriptors;
        ASSERT_NO_FATAL_FAILURE(
            with_descriptors_left(3, [&] { short_of_descriptors = walked(dir.path(), threads); }));
        EXPECT_EQ(short_of_descriptors, whole) << threads.while_fast << " at once";
    }
}

// Unmounts a bind mount at the end of a scope, before the folder that
// holds it is removed.
struct BoundUntilEnd {
    std::string at;
    ~BoundUntilEnd() { ::umount2(at.c_str(), MNT_DETACH); }
};

// A tree with names in several scripts and many folders, and a folder that
// the volume refuses to list, walked through a volume that waits at every
// listing and lookup; `loop` when the top folder is mounted inside itself.
// Gives why the volume could not be mounted, or "" once it ran.
std::string walk_through_latency(bool loop)
{
    TempDir backing;
    for (std::size_t i = 0; i < 40; ++i) {
        for (std::size_t n = 0; n < 2; ++n) {
            backing.file(NAMES[i % NAMES.size()] + "-" + std::to_string(i) + "/" +
                         NAMES[(i + n) % NAMES.size()]);
        }
    }
    backing.file("refused/hidden.txt");
    backing.file(NAMES[2]);
    std::optional<BoundUntilEnd> bound;
    if (loop) {
        backing.file("sub/f.txt");
        backing.folder("sub/loop");
        EXPECT_TRUE(bind_mount(backing.path(), backing / "sub/loop"));
        bound.emplace(BoundUntilEnd{backing / "sub/loop"});
    }
    const FuseVolume volume{FuseVolume::WithLatency{backing.path(), 3ms, 1ms, "refused"}};
    if (!volume.mounted()) {
        return volume.why_not();
    }
    auto expected = walked(backing.path(), walk_threads());
    EXPECT_TRUE(expected);
    if (expected) {
        EXPECT_EQ(expected->erase("refused"), 1u);
        EXPECT_EQ(expected->count("sub"), loop ? 1u : 0u);
        EXPECT_EQ(expected->count("sub/loop/sub"), 0u);
    }
    EXPECT_EQ(walked(volume.path(), walk_threads()), expected);
    return "";
}

TEST(RecursiveWalk, ListsAVolumeWithLatencyAsTheFolderBehindIt)
{
    const std::string why_not = walk_through_latency(false);
    if (!why_not.empty()) {
        GTEST_SKIP() << "Skipped: " << why_not;
    }
}

TEST(RecursiveWalk, StopsAtALoopOnAVolumeWithLatency)
{
    in_own_mount_namespace([] {
        const std::string why_not = walk_through_latency(true);
        if (!why_not.empty()) {
            std::fprintf(stderr, "%s\n", why_not.c_str());
            std::_Exit(77);
        }
        return !::testing::Test::HasFailure();
    });
}

// A Stop during a walk of a volume that waits 100 ms at each listing ends
// the walk once the listings in flight return. The bound is a guard only:
// the rest of the walk would take seconds.
TEST(RecursiveWalk, StopsASlowWalkAfterTheListingsInFlight)
{
    TempDir backing;
    constexpr int FOLDERS = 600;
    for (int i = 0; i < FOLDERS; ++i) {
        backing.file("folder " + std::to_string(i) + "/file.txt");
    }
    const FuseVolume volume{FuseVolume::WithLatency{backing.path(), 100ms}};
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    std::once_flag once;
    std::chrono::steady_clock::time_point asked;
    WorkProgress* self = nullptr;
    WorkProgress progress([&](const WorkProgress& at) {
        // Once the walk has many folders in flight.
        if (at.done() >= 40) {
            std::call_once(once, [&] {
                asked = std::chrono::steady_clock::now();
                self->request_stop();
            });
        }
    });
    self = &progress;
    const Result<PathList> files = list_files(volume.path(), Walk::Recursive, &progress);
    const auto after_stop = std::chrono::steady_clock::now() - asked;
    ASSERT_FALSE(files.ok());
    EXPECT_EQ(files.error().kind, WORK_STOPPED);
    EXPECT_LT(after_stop, 2s);
}

}  // namespace
}  // namespace quorvane
