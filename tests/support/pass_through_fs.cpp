// A FUSE pass-through for tests: the folder BACKING shown at MOUNT_POINT.
// Only what a scan and a rename batch do is passed through: lookups,
// listing, renames, links and removals. A listing gives each entry's type,
// as most volumes do. Requests are served by several threads at once (the
// multi-threaded FUSE loop), as a network share answers several requests at
// once. Options, before BACKING, make it behave like other volumes:
//   --fixed-inodes       every regular file reports inode number 42 with a
//                        single link, the way union and network file systems
//                        can report one pair of numbers for different files;
//   --list-wait=MS       opening a folder for listing waits MS milliseconds
//                        first, and
//   --lookup-wait=MS     each lookup of an entry (and each query of an open
//                        one) waits MS milliseconds, as a volume does that
//                        asks a device or a server across a network;
//   --unreadable=NAME    a folder named NAME cannot be opened for listing
//                        (EACCES), even by root;
//   --unsearchable=NAME  a folder named NAME lists its entries, but every
//                        lookup inside it fails with EACCES, as in a folder
//                        with read but no search permission;
//   --failing=TEXT:N     a lookup of an entry whose name holds TEXT fails
//                        with error number N.
// Mounted without default_permissions, FUSE leaves every permission check
// to this process, so the refusals hold for root too. Lookups in one folder
// reach it side by side too (see writev below).
//
// Usage: pass_through_fs [options] BACKING MOUNT_POINT [FUSE options]
// Returns once the volume is mounted and keeps serving it in the background
// until `fusermount3 -u MOUNT_POINT`.

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <linux/fuse.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ino_t FIXED_INODE = 42;

std::string backing;

std::string real(const char* path) { return backing + path; }

bool fixed_inodes = false;
std::chrono::milliseconds list_wait{0};
std::chrono::milliseconds lookup_wait{0};
std::string unreadable;
std::string unsearchable;
struct Failing {
    std::string text;
    int error;
};
std::vector<Failing> failing;

// The last component of `path`.
std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The error a lookup of `path` is refused with, or 0.
int refusal(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string name = name_of(path);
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

// Takes the options from the front of the arguments; false on a malformed
// one.
bool take_options(int& argc, char**& argv)
{
    const auto value_of = [](const std::string& arg, const std::string& option,
                             std::string& value) {
        if (!arg.starts_with(option)) {
            return false;
        }
        value = arg.substr(option.size());
        return true;
    };
    for (; argc > 1 && std::string(argv[1]).starts_with("--"); --argc, ++argv) {
        const std::string arg = argv[1];
        std::string value;
        if (arg == "--fixed-inodes") {
            fixed_inodes = true;
        } else if (value_of(arg, "--list-wait=", value)) {
            list_wait = std::chrono::milliseconds(std::atoi(value.c_str()));
        } else if (value_of(arg, "--lookup-wait=", value)) {
            lookup_wait = std::chrono::milliseconds(std::atoi(value.c_str()));
        } else if (value_of(arg, "--unreadable=", value)) {
            unreadable = value;
        } else if (value_of(arg, "--unsearchable=", value)) {
            unsearchable = value;
        } else if (value_of(arg, "--failing=", value)) {
            const std::size_t colon = value.rfind(':');
            if (colon == std::string::npos || colon == 0) {
                return false;
            }
            failing.push_back({value.substr(0, colon), std::atoi(value.c_str() + colon + 1)});
        } else {
            return false;
        }
    }
    return true;
}

void wait_for(std::chrono::milliseconds wait)
{
    if (wait.count() > 0) {
        std::this_thread::sleep_for(wait);
    }
}

int status(int returned) { return returned == 0 ? 0 : -errno; }

void* do_init(fuse_conn_info* connection, fuse_config* config)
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
    wait_for(lookup_wait);
    if (const int refused = refusal(path)) {
        return -refused;
    }
    if (::lstat(real(path).c_str(), st) != 0) {
        return -errno;
    }
    if (fixed_inodes && S_ISREG(st->st_mode)) {
        st->st_ino = FIXED_INODE;
        st->st_nlink = 1;
    }
    return 0;
}

// Opening a folder for listing is where a volume with latency waits; the
// folder itself is read by do_readdir.
int do_opendir(const char* path, fuse_file_info*)
{
    wait_for(list_wait);
    if (!unreadable.empty() && name_of(path) == unreadable) {
        return -EACCES;
    }
    return ::access(real(path).c_str(), R_OK) == 0 ? 0 : -errno;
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
        st.st_ino = fixed_inodes && entry->d_type == DT_REG ? FIXED_INODE : entry->d_ino;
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

// Every reply to the kernel passes here. The kernel lets lookups and
// listings of one folder run side by side only where the reply to its first
// request, INIT, says so (FUSE_PARALLEL_DIROPS); otherwise it sends them one
// at a time, each waiting for the one before. libfuse 3.14 (Debian 12's)
// wants that capability but leaves it out of its reply, so the flag is added
// here, to the first reply that has the size of INIT's.
extern "C" ssize_t writev(int fd, const iovec* parts, int count)
{
    static std::atomic<bool> init_seen{false};
    if (count >= 2 && parts[0].iov_len == sizeof(fuse_out_header) &&
        parts[1].iov_len == sizeof(fuse_init_out) && !init_seen.exchange(true)) {
        auto* reply = static_cast<fuse_init_out*>(parts[1].iov_base);
        if (static_cast<const fuse_out_header*>(parts[0].iov_base)->error == 0) {
            reply->flags |= FUSE_PARALLEL_DIROPS;
        }
    }
    return ::syscall(SYS_writev, fd, parts, count);
}

int main(int argc, char** argv)
{
    char* const program = argv[0];
    if (!take_options(argc, argv) || argc < 3) {
        std::fprintf(stderr, "usage: %s [options] BACKING MOUNT_POINT [FUSE options]\n", program);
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
    operations.opendir = do_opendir;
    operations.readdir = do_readdir;
    operations.rename = do_rename;
    operations.link = do_link;
    operations.unlink = do_unlink;
    operations.statfs = do_statfs;

    // Up to 64 requests at once: a scan may have several folders in
    // flight, each waiting as long as the volume makes it wait.
    static char max_threads[] = "-omax_threads=64";
    std::vector<char*> args{program, max_threads};
    args.insert(args.end(), argv + 2, argv + argc);
    return fuse_main(static_cast<int>(args.size()), args.data(), &operations, nullptr);
}
