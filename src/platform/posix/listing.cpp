// Listing folders on POSIX systems: opendir/readdir, with the entry types
// the kernel reports once one query per folder has shown that its entries
// can be reached, and fstatat where it reports none. A recursive walk
// opens each subfolder relative to its parent's open handle, so neither the
// depth of a tree nor the length of its paths limits what it lists.

#include "platform/listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "base/wait_gauge.hpp"
#include "platform/folder_ancestry.hpp"
#include "platform/folder_walk.hpp"
#include "platform/system_error.hpp"
#include "platform/walk_threads.hpp"

namespace quorvane {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Opens `name` below the folder `at` (or AT_FDCWD) for listing. `extra_flags`
// holds O_NOFOLLOW where a link in the last component must not be entered.
DirHandle open_folder(int at, const char* name, int extra_flags, int& error)
{
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extra_flags);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        error = errno;
        ::close(fd);
    }
    return DirHandle(dir);
}

FolderIdentity identity_of(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool is_dot_or_dot_dot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::string system_reason(int error) { return SystemError(error).describe(); }

}  // namespace

// Every POSIX path is complete as written: a relative one is relative to the
// current folder, as it stays.
std::string resolved_folder(std::string folder) { return folder; }

bool is_existing_folder(const std::string& path)
{
    struct stat st;
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// A folder that has been read and still has subfolders waiting to be
// opened relative to it. It stays open while any of them waits, and no
// longer, so a depth-first walk holds about one handle per level. A walk
// short of descriptors may close it early (see SubfolderWalk); its
// subfolders are then opened by their paths.
struct OpenFolder {
    mutable DirHandle dir;
    std::shared_ptr<const FolderAncestry> self;
};

// A subfolder waiting to be listed: its name in its parent, which is open
// (or closed early), and its whole path as the files below it are written.
struct PendingFolder {
    std::shared_ptr<const OpenFolder> parent;
    std::string name;
    std::string path;
};

// What listing one folder found: its regular files, as paths joined to the
// folder's path, and its subfolders.
struct FolderListing {
    PathList files;
    std::vector<PendingFolder> subfolders;
};

// Whether the names a folder lists can be reached. A folder that may be
// read but not searched (no execute permission) lists names that no call
// can reach, so no file of it could be renamed; the types its listing
// reports are trusted only once a query of one of its entries has passed,
// which costs one call per folder. Until then, and in a folder where a
// query failed for any reason but a vanished entry, each entry is queried.
enum class Reach { Unknown, Reachable, QueryEach };

// What the walk takes `entry` of the open folder `dir_fd` for: DT_REG for a
// file (a link to a regular file included), DT_DIR for a folder, and
// anything else for an entry it leaves out.
unsigned char entry_type(int dir_fd, const dirent& entry, Reach& reach)
{
    unsigned char type = entry.d_type;
    if (type == DT_UNKNOWN || reach != Reach::Reachable) {
        // Learn what the entry itself is, without following a link.
        struct stat st;
        if (::fstatat(dir_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (reach == Reach::Unknown && errno != ENOENT) {
                reach = Reach::QueryEach;
            }
            return DT_UNKNOWN;
        }
        if (reach == Reach::Unknown) {
            reach = Reach::Reachable;
        }
        type = S_ISREG(st.st_mode)   ? DT_REG
               : S_ISDIR(st.st_mode) ? DT_DIR
               : S_ISLNK(st.st_mode) ? DT_LNK
                                     : DT_UNKNOWN;
    }
    if (type == DT_LNK) {
        // A link counts as a file when what it leads to is one.
        struct stat target;
        return ::fstatat(dir_fd, entry.d_name, &target, 0) == 0 && S_ISREG(target.st_mode)
                   ? DT_REG
                   : DT_UNKNOWN;
    }
    return type;
}

// Reads the open folder `dir`, whose path is `path`: files to `out.files`;
// with Walk::Recursive its subfolders to `out.subfolders`, to be opened
// relative to it. Gives the error that stopped the reading, or 0.
int read_folder(DirHandle dir, const std::string& path, std::shared_ptr<const FolderAncestry> self,
                Walk walk, FolderListing& out, WorkProgress* progress)
{
    const int dir_fd = ::dirfd(dir.get());
    const std::string prefix = folder_prefix(path);
    std::vector<std::string> subfolders;
    Reach reach = Reach::Unknown;
    for (;;) {
        if (stop_requested(progress)) {
            return ECANCELED;
        }
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                return errno;
            }
            break;
        }
        if (is_dot_or_dot_dot(entry->d_name)) {
            continue;
        }
        const unsigned char type = entry_type(dir_fd, *entry, reach);
        if (type == DT_REG) {
            out.files.push_joined(prefix, entry->d_name);
            if (progress != nullptr) {
                progress->step();
            }
        } else if (type == DT_DIR && walk == Walk::Recursive) {
            subfolders.emplace_back(entry->d_name);
        }
    }
    if (!subfolders.empty()) {
        auto open = std::make_shared<const OpenFolder>(OpenFolder{std::move(dir), std::move(self)});
        for (std::string& name : subfolders) {
            std::string sub_path = join_path(path, name);
            out.subfolders.push_back({open, std::move(name), std::move(sub_path)});
        }
    }
    return 0;
}

// Opens and reads one pending subfolder. Opening it does not follow a link,
// so a link to a folder is never entered.
Listed list_subfolder(const PendingFolder& folder, PathList& files,
                      std::vector<PendingFolder>& subfolders, WorkProgress* progress)
{
    int error = 0;
    DIR* const parent = folder.parent->dir.get();
    DirHandle dir = parent != nullptr
                        ? open_folder(::dirfd(parent), folder.name.c_str(), O_NOFOLLOW, error)
                        : open_folder(AT_FDCWD, folder.path.c_str(), O_NOFOLLOW, error);
    if (!dir) {
        return error == EMFILE || error == ENFILE ? Listed::NoDescriptor : Listed::Skipped;
    }
    struct stat st;
    if (::fstat(::dirfd(dir.get()), &st) != 0) {
        return Listed::Skipped;
    }
    auto self = enter_folder(folder.parent->self, identity_of(st));
    if (self == nullptr) {
        return Listed::Skipped;
    }
    FolderListing listing{PathList(std::string(files.root())), {}};
    if (read_folder(std::move(dir), folder.path, std::move(self), Walk::Recursive, listing,
                    progress) != 0) {
        return Listed::Skipped;
    }
    files.append(listing.files);
    subfolders = std::move(listing.subfolders);
    return Listed::Whole;
}

// The POSIX part of a recursive walk (SubfolderWalk): subfolders opened
// relative to their parents, and the wait gauge.
struct PosixLister {
    using Folder = PendingFolder;

    static Listed list(const PendingFolder& folder, PathList& files,
                       std::vector<PendingFolder>& subfolders, WorkProgress* progress)
    {
        return list_subfolder(folder, files, subfolders, progress);
    }

    // Only while no other thread lists, since they read those handles
    // outside the walk's lock.
    static bool close_parents(const std::vector<PendingFolder>& pending)
    {
        bool closed = false;
        for (const PendingFolder& folder : pending) {
            if (folder.parent->dir != nullptr) {
                folder.parent->dir.reset();
                closed = true;
            }
        }
        return closed;
    }

    static ThreadUsageWaitGauge gauge() { return ThreadUsageWaitGauge(); }
};

}  // namespace

Result<PathList> list_files(const std::string& folder, Walk walk, WorkProgress* progress)
{
    return list_files(folder, walk, progress, walk_threads());
}

Result<PathList> list_files(const std::string& folder, Walk walk, WorkProgress* progress,
                            WalkThreads threads)
{
    const Error stopped{WORK_STOPPED, "Stopped"};
    // The top folder may be reached through a link; subfolders never are.
    int error = 0;
    DirHandle dir = open_folder(AT_FDCWD, folder.empty() ? "." : folder.c_str(), 0, error);
    if (!dir) {
        return Error{CANNOT_READ_FOLDER, system_reason(error)};
    }
    struct stat st;
    if (::fstat(::dirfd(dir.get()), &st) != 0) {
        return Error{CANNOT_READ_FOLDER, system_reason(errno)};
    }
    FolderListing top{PathList(folder_prefix(folder)), {}};
    auto self = enter_folder(nullptr, identity_of(st));
    if (const int failed =
            read_folder(std::move(dir), folder, std::move(self), walk, top, progress)) {
        if (stop_requested(progress)) {
            return stopped;
        }
        return Error{CANNOT_READ_FOLDER, system_reason(failed)};
    }
    if (top.subfolders.empty()) {
        return std::move(top.files);
    }
    // Listing is mostly the kernel's work on each folder, which runs on all
    // cores when threads list different folders, or waiting for the volume,
    // which overlaps when they do.
    std::reverse(top.subfolders.begin(), top.subfolders.end());
    PosixLister lister;
    SubfolderWalk walk_below(lister, std::move(top.subfolders), threads, folder_prefix(folder),
                             progress);
    walk_below.run(top.files);
    if (stop_requested(progress)) {
        return stopped;
    }
    return std::move(top.files);
}

}  // namespace quorvane
