/*
 * Finds and creates the per-user state folder, and handles the files in it: creating or opening
 * them under an exclusive lock, reading, writing, flushing, listing, moving and removing them. The
 * lock belongs to the open descriptor, so it lasts while the SystemHandle given to the caller
 * stays open. System failures are returned as SystemError, and a default one means success.
 */
#include "platform/state_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quorvane {

// Gives an empty string when neither variable holds an absolute path, so callers must check for
// that before joining a name to it.
std::string state_folder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    // The base directory specification ignores a relative path.
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/quorvane";
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        return {};
    }
    return std::string(home) + "/.local/state/quorvane";
}

SystemError make_folder_tree(const std::string& path)
{
    // The search starts at 1 to pass over a leading slash. "/a/b" makes "/a" first, then finds no
    // further slash, and substr with npos takes the whole path.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return SystemError::last();
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    // EEXIST above also covers a plain file of that name, so the last component is checked here;
    // stat follows links, so a link to a folder passes.
    struct stat found {};
    if (::stat(path.c_str(), &found) != 0) {
        return SystemError::last();
    }
    return S_ISDIR(found.st_mode) ? SystemError() : SystemError(ENOTDIR);
}

SystemError create_locked(const std::string& path, SystemHandle& file)
{
    SystemHandle made(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!made.is_open()) {
        return SystemError::last();
    }
    if (::flock(made.native(), LOCK_EX | LOCK_NB) != 0) {
        // Taken before the unlink, which may overwrite errno.
        const SystemError error = SystemError::last();
        ::unlink(path.c_str());
        return error;
    }
    file = std::move(made);
    return {};
}

// A lock held elsewhere is not an error: the result is then success with `busy` set and `file`
// untouched, so look at `busy` before using `file`.
SystemError open_locked(const std::string& path, SystemHandle& file, bool& busy)
{
    busy = false;
    SystemHandle opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!opened.is_open()) {
        return SystemError::last();
    }
    if (::flock(opened.native(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            busy = true;
            return {};
        }
        return SystemError::last();
    }
    file = std::move(opened);
    return {};
}

// A lock holds the file, not its name: another process may unlink the file between the open and
// the lock. The link count is then zero; a renamed file still counts as named.
bool still_named(const SystemHandle& file)
{
    struct stat found {};
    return ::fstat(file.native(), &found) == 0 && found.st_nlink > 0;
}

SystemError write_all(const SystemHandle& file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(file.native(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return SystemError::last();
        }
        // A write may take only part: if 4 of 10 bytes went out, the next round sends the other 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Reads from the descriptor's current position to the end; after an error `bytes` keeps what was
// read before it.
SystemError read_all(const SystemHandle& file, std::string& bytes)
{
    bytes.clear();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.native(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return SystemError::last();
        }
        if (got == 0) {
            return {};
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

SystemError flush_file(const SystemHandle& file)
{
    return ::fsync(file.native()) == 0 ? SystemError() : SystemError::last();
}

// Syncing a file need not make its folder entry durable, so a created or renamed file needs this
// as well as flush_file.
SystemError flush_folder(const std::string& folder)
{
    const SystemHandle opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.is_open()) {
        return SystemError::last();
    }
    return ::fsync(opened.native()) == 0 ? SystemError() : SystemError::last();
}

SystemError file_names(const std::string& folder, std::vector<std::string>& names)
{
    names.clear();
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return SystemError::last();
    }
    // readdir gives null both at the end and on failure; only errno tells them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    const SystemError error = errno != 0 ? SystemError::last() : SystemError();
    ::closedir(listing);
    return error;
}

SystemError remove_file(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 ? SystemError() : SystemError::last();
}

SystemError move_aside(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return SystemError::last();
    }
    // A file system without the flag: a hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return SystemError::last();
    }
    // Until this succeeds, both names lead to the same file.
    return remove_file(from);
}

}  // namespace quorvane
