/*
 * Lists the files of a folder, on request with everything below it, through POSIX directory calls,
 * and provides the path arithmetic this needs. Paths are byte strings in which an empty folder
 * stands for the current one, so the calls that reach the system turn it into ".". The listing
 * keeps a stack of folders still to read, as paths relative to the top one, and builds each result
 * by joining prefix and entry name. Failing to open or read the top folder is an error for the
 * caller, while a subfolder that fails is left out and the walk goes on.
 */
#include "platform/fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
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
    // On success the stream owns the descriptor and closedir() closes both; on failure the
    // descriptor is still ours to close.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        // Saved before close(), which may overwrite errno.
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

std::string_view FilePath::name() const
{
    // A path without a separator is all name; one that ends in a separator has an empty name.
    const std::size_t slash = native_.rfind(PATH_SEPARATOR);
    return slash == std::string::npos ? std::string_view(native_)
                                      : std::string_view(native_).substr(slash + 1);
}

std::string_view FilePath::folder() const
{
    const std::size_t slash = native_.rfind(PATH_SEPARATOR);
    if (slash == std::string::npos) {
        return {};
    }
    // The root keeps its separator: "/a" gives "/", while "/a/b" gives "/a".
    return std::string_view(native_).substr(0, slash == 0 ? 1 : slash);
}

bool paths_equal(std::string_view a, std::string_view b) { return a == b; }

bool operator==(const FilePath& a, const FilePath& b) { return paths_equal(a.native_, b.native_); }

// Drops empty and "." components but keeps "..", whose meaning depends on links: "/a//./b/"
// becomes "/a/b", and "." becomes the empty path.
std::string folder_path(TextView folder_text)
{
    const std::string bytes = encode_name(folder_text);
    std::string out;
    if (!bytes.empty() && bytes.front() == PATH_SEPARATOR) {
        out.push_back(PATH_SEPARATOR);
    }
    std::size_t start = 0;
    // An end at the last byte sets start to size + 1, which ends the loop; an empty text makes one
    // pass with an empty component.
    while (start <= bytes.size()) {
        std::size_t end = bytes.find(PATH_SEPARATOR, start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        const std::string_view component(bytes.data() + start, end - start);
        if (!component.empty() && component != ".") {
            if (!out.empty() && out.back() != PATH_SEPARATOR) {
                out.push_back(PATH_SEPARATOR);
            }
            out += component;
        }
        start = end + 1;
    }
    return out;
}

std::string join_path(std::string_view folder, std::string_view relative)
{
    std::string out;
    out.reserve(folder.size() + 1 + relative.size());
    out += folder;
    if (!out.empty() && out.back() != PATH_SEPARATOR) {
        out.push_back(PATH_SEPARATOR);
    }
    out += relative;
    return out;
}

bool is_existing_folder(const std::string& path)
{
    struct stat st;
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Counts the separator that join_path would add, so the two must agree: "a/b" gives 4, "/" gives 1
// and the empty folder 0.
std::size_t folder_prefix_length(std::string_view folder)
{
    if (folder.empty()) {
        return 0;
    }
    return folder.back() == PATH_SEPARATOR ? folder.size() : folder.size() + 1;
}

Result<std::vector<FilePath>> list_files(const std::string& folder, Walk walk)
{
    std::vector<FilePath> files;
    // Device and inode of each folder entered, so that one reached again by another path is listed
    // once and a loop ends.
    std::set<std::pair<dev_t, ino_t>> entered;
    // Folders still to list, as paths relative to `folder`; "" is the folder
    // itself.
    std::vector<std::string> pending{""};
    // Ends in a separator unless `folder` is empty, in which case the results are bare relative
    // paths.
    const std::string top_prefix = join_path(folder, "");
    bool top = true;

    while (!pending.empty()) {
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        int error = 0;
        // The top folder may be reached through a link; subfolders never.
        const DirHandle dir =
            open_folder(relative.empty() ? folder : join_path(folder, relative),
                        top ? 0 : O_NOFOLLOW, error);
        if (!dir) {
            if (top) {
                return Error{Error::Code::CannotReadFolder, system_reason(error)};
            }
            continue;
        }
        top = false;
        const int dir_fd = ::dirfd(dir.get());
        struct stat dir_stat;
        if (::fstat(dir_fd, &dir_stat) != 0 ||
            !entered.emplace(dir_stat.st_dev, dir_stat.st_ino).second) {
            continue;
        }

        const std::string prefix = relative.empty() ? top_prefix : join_path(top_prefix, relative);
        const std::size_t listed_before = files.size();
        const std::size_t pending_before = pending.size();
        for (;;) {
            // readdir() returns null both at the end and on failure; only an errno cleared
            // beforehand tells them apart.
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (entry == nullptr) {
                error = errno;
                break;
            }
            if (is_dot_or_dot_dot(entry->d_name)) {
                continue;
            }
            // Some file systems leave the type unknown, which costs a lookup per entry.
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                // Learn what the entry itself is, without following a link.
                struct stat st;
                if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    continue;  // vanished or cannot be queried: not a file
                }
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR
                       : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
            }
            if (type == DT_LNK) {
                // A link counts as a file when what it leads to is one.
                struct stat target;
                // Follows the link; a broken link, or one to a folder, is dropped, even in a
                // recursive walk.
                if (::fstatat(dir_fd, entry->d_name, &target, 0) != 0 || !S_ISREG(target.st_mode)) {
                    continue;
                }
                type = DT_REG;
            }
            if (type == DT_REG) {
                files.emplace_back(join_path(prefix, entry->d_name));
            } else if (type == DT_DIR && walk == Walk::Recursive) {
                pending.push_back(relative.empty() ? std::string(entry->d_name)
                                                   : join_path(relative, entry->d_name));
            }
        }
        if (error != 0) {
            if (relative.empty()) {
                return Error{Error::Code::CannotReadFolder, system_reason(error)};
            }
            // A subfolder that cannot be read is skipped as a whole.
            files.resize(listed_before);
            // This folder's subfolders were pushed on top of the older ones, so cutting back to
            // the earlier size removes just them.
            pending.resize(pending_before);
        }
    }
    return files;
}

}  // namespace quorvane
