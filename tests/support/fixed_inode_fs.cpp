// A FUSE pass-through for tests: the folder BACKING shown at MOUNT_POINT,
// every regular file reporting inode number 42 with a single link, the way
// union and network file systems can report one pair of numbers for
// different files. Only what a rename batch does is passed through: lookups,
// listing, renames, links and removals. A listing gives each entry's type,
// as most volumes do.
//
// It can also refuse lookups, for tests of what a batch does when the
// system cannot say whether a name is taken. Mounted without
// default_permissions, FUSE leaves every permission check to this process,
// so the refusals hold for root too.
//   --unsearchable=NAME  a folder named NAME lists its entries, but every
//                        lookup inside it fails with EACCES, as in a folder
//                        with read but no search permission;
//   --failing=TEXT:N     a lookup of an entry whose name holds TEXT fails
//                        with error number N.
//
// Usage: fixed_inode_fs [refusals] BACKING MOUNT_POINT [FUSE options]
// Returns once the volume is mounted and keeps serving it in the background
// until `fusermount3 -u MOUNT_POINT`.

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr ino_t FIXED_INODE = 42;

std::string backing;

std::string real(const char* path) { return backing + path; }

std::string unsearchable;
struct Failing {
    std::string text;
    int error;
};
std::vector<Failing> failing;

// The error a lookup of `path` is refused with, or 0.
int refusal(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string name = path.substr(slash + 1);
    const std::size_t parent_start = path.rfind('/', slash == 0 ? 0 : slash - 1);
    if (!unsearchable.empty() && slash > 0 &&
        path.substr(parent_start + 1, slash - parent_start - 1) == unsearchable) {
        return EACCES;
    }
    for (const Failing& rule : failing) {
        if (name.find(rule.text) != std::string::npos) {
            return rule.error;
        }
    }
    return 0;
}

// Takes the refusals from the front of the arguments; false on a malformed
// one.
bool take_refusals(int& argc, char**& argv)
{
    const std::string unsearchable_option = "--unsearchable=";
    const std::string failing_option = "--failing=";
    for (; argc > 1; --argc, ++argv) {
        const std::string arg = argv[1];
        if (arg.starts_with(unsearchable_option)) {
            unsearchable = arg.substr(unsearchable_option.size());
        } else if (arg.starts_with(failing_option)) {
            const std::string rule = arg.substr(failing_option.size());
            const std::size_t colon = rule.rfind(':');
            if (colon == std::string::npos || colon == 0) {
                return false;
            }
            failing.push_back({rule.substr(0, colon), std::atoi(rule.c_str() + colon + 1)});
        } else {
            return true;
        }
    }
    return true;
}

int status(int returned) { return returned == 0 ? 0 : -errno; }

void* do_init(fuse_conn_info*, fuse_config* config)
{
    config->use_ino = 1;
    // No caching: every lookup reaches this process, as a test expects.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    return nullptr;
}

int do_getattr(const char* path, struct stat* st, fuse_file_info*)
{
    if (const int refused = refusal(path)) {
        return -refused;
    }
    if (::lstat(real(path).c_str(), st) != 0) {
        return -errno;
    }
    if (S_ISREG(st->st_mode)) {
        st->st_ino = FIXED_INODE;
        st->st_nlink = 1;
    }
    return 0;
}

int do_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags)
{
    DIR* dir = ::opendir(real(path).c_str());
    if (dir == nullptr) {
        return -errno;
    }
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        st.st_mode = DTTOIF(entry->d_type);
        st.st_ino = entry->d_type == DT_REG ? FIXED_INODE : entry->d_ino;
        fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0));
    }
    ::closedir(dir);
    return 0;
}

int do_rename(const char* from, const char* to, unsigned int flags)
{
    return status(::renameat2(AT_FDCWD, real(from).c_str(), AT_FDCWD, real(to).c_str(), flags));
}

int do_link(const char* from, const char* to)
{
    return status(::link(real(from).c_str(), real(to).c_str()));
}

int do_unlink(const char* path) { return status(::unlink(real(path).c_str())); }

int do_statfs(const char* path, struct statvfs* st)
{
    return status(::statvfs(real(path).c_str(), st));
}

}  // namespace

int main(int argc, char** argv)
{
    char* const program = argv[0];
    if (!take_refusals(argc, argv) || argc < 3) {
        std::fprintf(stderr, "usage: %s [refusals] BACKING MOUNT_POINT [FUSE options]\n", program);
        return 2;
    }
    char* resolved = ::realpath(argv[1], nullptr);
    if (resolved == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    backing = resolved;
    std::free(resolved);

    static fuse_operations operations{};
    operations.init = do_init;
    operations.getattr = do_getattr;
    operations.readdir = do_readdir;
    operations.rename = do_rename;
    operations.link = do_link;
    operations.unlink = do_unlink;
    operations.statfs = do_statfs;

    std::vector<char*> args{program};
    args.insert(args.end(), argv + 2, argv + argc);
    return fuse_main(static_cast<int>(args.size()), args.data(), &operations, nullptr);
}
