#include "platform/rename.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include "platform/paths.hpp"
#include "platform/rename_steps.hpp"

namespace quorvane {
namespace {

int result_of(int returned) { return returned == 0 ? 0 : errno; }

// Errors by which renameat2(2) says that the kernel or the file system does
// not offer RENAME_NOREPLACE.
bool flag_refused(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Opens the folder `path` (relative to `at`) as a handle that names
// entries. O_PATH: renaming needs no right to read the folder, only to
// reach and change it.
int open_folder_at(int at, const char* path)
{
    return ::openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Opens the folder `path`, longer than the system takes as one path
// (ENAMETOOLONG), as the scan reached it: a part at a time, each part a
// run of whole components shorter than PATH_MAX opened relative to the
// folder before it. Gives the handle, or -1 with errno set.
int open_long_folder(const std::string& path)
{
    int at = AT_FDCWD;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.size();
        if (end - start >= PATH_MAX) {
            end = path.rfind('/', start + PATH_MAX - 1);
            if (end == std::string::npos || end <= start) {
                // One component is longer than any path.
                end = path.find('/', start + 1);
                end = end == std::string::npos ? path.size() : end;
            }
        }
        const std::string part = path.substr(start, end - start);
        const int opened = open_folder_at(at, part.c_str());
        const int error = errno;
        if (at != AT_FDCWD) {
            ::close(at);
        }
        if (opened < 0) {
            errno = error;
            return -1;
        }
        at = opened;
        // The next part is relative: the separators between parts go.
        start = path.find_first_not_of('/', end);
        start = start == std::string::npos ? path.size() : start;
    }
    return at;
}

// Errors by which link(2) says that the file system has no hard links.
bool links_refused(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

}  // namespace

// A folder that cannot be read proves nothing, which counts as no.
bool spelled_so(int folder, const char* name)
{
    const Result<std::vector<std::string>> entries = folder_entries(folder);
    return entries && std::find(entries->begin(), entries->end(), name) != entries->end();
}

bool is_taken(int error) { return error == EEXIST; }

unsigned long process_id() { return static_cast<unsigned long>(::getpid()); }

const RenameCalls& system_rename_calls()
{
    static const RenameCalls calls{
        .rename_no_replace =
            [](int folder, const char* from, const char* to) {
                return result_of(::renameat2(folder, from, folder, to, RENAME_NOREPLACE));
            },
        .link = [](int folder, const char* from,
                   const char* to) { return result_of(::linkat(folder, from, folder, to, 0)); },
        .unlink = [](int folder, const char* name) {
            return result_of(::unlinkat(folder, name, 0));
        },
        .rename = [](int folder, const char* from,
                     const char* to) { return result_of(::renameat(folder, from, folder, to)); },
        .look_up =
            [](int folder, const char* name) {
                struct stat st;
                return result_of(::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW));
            },
    };
    return calls;
}

bool entry_exists(int folder, const char* name, const RenameCalls& calls)
{
    return calls.look_up(folder, name) == 0;
}

int rename_without_replacing(int folder, const char* from, const char* to,
                             const RenameCalls& calls)
{
    const int renamed = calls.rename_no_replace(folder, from, to);
    if (!flag_refused(renamed)) {
        return renamed;
    }

    const int linked = calls.link(folder, from, to);
    if (linked == 0) {
        const int unlinked = calls.unlink(folder, from);
        if (unlinked != 0) {
            // Both names lead to the file; take the new one back so that the
            // folder is as it was.
            calls.unlink(folder, to);
        }
        return unlinked;
    }
    if (!links_refused(linked)) {
        return linked;
    }

    // No atomic way is left: look right before the plain rename. Another
    // program could still create the destination in between.
    if (entry_exists(folder, to, calls)) {
        return EEXIST;
    }
    return calls.rename(folder, from, to);
}

Result<std::vector<std::string>> folder_entries(int folder)
{
    const int handle = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = handle < 0 ? nullptr : ::fdopendir(handle);
    if (dir == nullptr) {
        const int error = errno;
        if (handle >= 0) {
            ::close(handle);
        }
        return Error{Error::Code::CannotReadFolder, std::strerror(error)};
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) {
        return Error{Error::Code::CannotReadFolder, std::strerror(error)};
    }
    return names;
}

std::size_t name_limit(int folder)
{
    errno = 0;
    const long limit = ::fpathconf(folder, _PC_NAME_MAX);
    if (limit > 0) {
        return static_cast<std::size_t>(limit);
    }
    // -1 with errno unchanged means the system names no limit; a failed
    // query leaves the check to the rename itself.
    return NO_NAME_LIMIT;
}

OpenFolder::~OpenFolder()
{
    if (handle_ >= 0) {
        ::close(handle_);
    }
}

OpenFolder::Located OpenFolder::locate(const std::string& path)
{
    return locate(path, folder_of(path));
}

OpenFolder::Located OpenFolder::locate(const std::string& path, std::string_view folder)
{
    if ((handle_ < 0 && error_ == 0) || folder != path_) {
        if (handle_ >= 0) {
            ::close(handle_);
        }
        path_ = folder;
        handle_ = open_folder_at(AT_FDCWD, path_.empty() ? "." : path_.c_str());
        if (handle_ < 0 && errno == ENAMETOOLONG) {
            handle_ = open_long_folder(path_);
        }
        error_ = handle_ < 0 ? errno : 0;
    }
    const std::size_t name_start = folder.empty() ? 0 : path.rfind(PATH_SEPARATOR) + 1;
    return {handle_, error_, path.c_str() + name_start};
}

}  // namespace quorvane
