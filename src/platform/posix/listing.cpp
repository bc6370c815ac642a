// Listing folders on POSIX systems: opendir/readdir, with the entry types
// the kernel reports and fstatat where it reports none.

#include "platform/listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace quorvane {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Opens a folder for listing without following a link in its last
// component; the caller decides whether links are entered.
DirHandle open_folder(const std::string& path, int extra_flags, int& error)
{
    const int fd = ::open(path.empty() ? "." : path.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | extra_flags);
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

bool is_dot_or_dot_dot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::string system_reason(int error) { return std::strerror(error); }

}  // namespace

bool is_existing_folder(const std::string& path)
{
    struct stat st;
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// What listing one folder found: its regular files, as paths joined to the
// listed folder, and its subfolders, as paths relative to it.
struct FolderListing {
    std::vector<FilePath> files;
    std::vector<std::string> subfolders;
};

// The folders entered in one walk, by device and inode, shared by the
// threads of the walk.
class EnteredFolders {
public:
    bool enter(const struct stat& folder)
    {
        const std::lock_guard lock(mutex_);
        return entered_.emplace(folder.st_dev, folder.st_ino).second;
    }

private:
    std::mutex mutex_;
    std::set<std::pair<dev_t, ino_t>> entered_;
};

// Lists the folder `relative` below the walk's top folder (whose path is
// `top`, and `top_prefix` joined to ""): its files go to `out.files`, its
// subfolders, with Walk::Recursive, to `out.subfolders`. Gives the error
// that stopped it, 0 when the whole folder was read or it had been entered
// already. The top folder may be reached through a link, subfolders never.
int list_folder(const std::string& top, const std::string& top_prefix,
                const std::string& relative, Walk walk, EnteredFolders& entered,
                FolderListing& out, WorkProgress* progress)
{
    int error = 0;
    const DirHandle dir = open_folder(relative.empty() ? top : top_prefix + relative,
                                      relative.empty() ? 0 : O_NOFOLLOW, error);
    if (!dir) {
        return error;
    }
    const int dir_fd = ::dirfd(dir.get());
    struct stat dir_stat;
    if (::fstat(dir_fd, &dir_stat) != 0) {
        return errno;
    }
    if (!entered.enter(dir_stat)) {
        return 0;
    }

    const std::string prefix = relative.empty() ? top_prefix : join_path(top_prefix, relative);
    for (;;) {
        if (stop_requested(progress)) {
            return ECANCELED;
        }
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            return errno;
        }
        if (is_dot_or_dot_dot(entry->d_name)) {
            continue;
        }
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            // Learn what the entry itself is, without following a link.
            struct stat st;
            if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;  // vanished or cannot be queried: not a file
            }
            type = S_ISREG(st.st_mode)   ? DT_REG
                   : S_ISDIR(st.st_mode) ? DT_DIR
                   : S_ISLNK(st.st_mode) ? DT_LNK
                                         : DT_UNKNOWN;
        }
        if (type == DT_LNK) {
            // A link counts as a file when what it leads to is one.
            struct stat target;
            if (::fstatat(dir_fd, entry->d_name, &target, 0) != 0 || !S_ISREG(target.st_mode)) {
                continue;
            }
            type = DT_REG;
        }
        if (type == DT_REG) {
            out.files.emplace_back(join_path(prefix, entry->d_name));
            if (progress != nullptr) {
                progress->step();
            }
        } else if (type == DT_DIR && walk == Walk::Recursive) {
            out.subfolders.push_back(relative.empty() ? std::string(entry->d_name)
                                                      : join_path(relative, entry->d_name));
        }
    }
}

// The subfolders of a recursive walk, listed by several threads: each takes
// a pending folder, lists it and hands back the subfolders it found. The
// walk ends when nothing is pending and no thread is listing.
class SubfolderWalk {
public:
    SubfolderWalk(const std::string& top, std::vector<std::string> pending,
                  EnteredFolders& entered, WorkProgress* progress)
        : top_(top), top_prefix_(join_path(top, "")), pending_(std::move(pending)),
          entered_(entered), progress_(progress)
    {
    }

    // Runs one thread's share of the walk; its files go to `files`.
    void run(std::vector<FilePath>& files)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return !pending_.empty() || busy_ == 0; });
            if (pending_.empty() || stop_requested(progress_)) {
                return;
            }
            const std::string relative = std::move(pending_.back());
            pending_.pop_back();
            ++busy_;
            lock.unlock();

            FolderListing listing;
            // A subfolder that cannot be read is skipped as a whole.
            const bool read = list_folder(top_, top_prefix_, relative, Walk::Recursive,
                                          entered_, listing, progress_) == 0;
            if (read) {
                std::move(listing.files.begin(), listing.files.end(), std::back_inserter(files));
            }

            lock.lock();
            if (read) {
                std::move(listing.subfolders.begin(), listing.subfolders.end(),
                          std::back_inserter(pending_));
            }
            --busy_;
            changed_.notify_all();
        }
    }

private:
    const std::string& top_;
    const std::string top_prefix_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> pending_;
    int busy_ = 0;
    EnteredFolders& entered_;
    WorkProgress* progress_;
};

}  // namespace

Result<std::vector<FilePath>> list_files(const std::string& folder, Walk walk,
                                         WorkProgress* progress)
{
    const Error stopped{Error::Code::Stopped, "Stopped"};
    EnteredFolders entered;
    FolderListing top;
    if (const int error =
            list_folder(folder, join_path(folder, ""), "", walk, entered, top, progress)) {
        if (stop_requested(progress)) {
            return stopped;
        }
        return Error{Error::Code::CannotReadFolder, system_reason(error)};
    }
    if (top.subfolders.empty()) {
        return std::move(top.files);
    }
    // Listing is mostly the kernel's work on each folder, which runs on both
    // cores when two threads list different folders.
    SubfolderWalk walk_below(folder, std::move(top.subfolders), entered, progress);
    std::vector<FilePath> helper_files;
    {
        std::jthread helper([&] { walk_below.run(helper_files); });
        walk_below.run(top.files);
    }
    if (stop_requested(progress)) {
        return stopped;
    }
    std::move(helper_files.begin(), helper_files.end(), std::back_inserter(top.files));
    return std::move(top.files);
}

}  // namespace quorvane
