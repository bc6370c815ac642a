#pragma once

// Trees whose paths are longer than the longest path the system takes
// (PATH_MAX), made and removed through folder handles, which reach any
// depth. POSIX only.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>

namespace quorvane::testing {

// Makes `levels` folders named `name`, each inside the one before, below
// the folder `top`; each is made relative to the handle of the one above,
// since no path the system takes need reach the bottom. Calls
// `each(folder, level, path)` with the open handle and the whole path of
// every new folder, levels counted from 1. False when a folder could not be
// made or opened, or `each` gave false.
inline bool make_deep_folders(const std::string& top, int levels, const std::string& name,
                              const std::function<bool(int, int, const std::string&)>& each)
{
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string path = top;
    bool made = fd >= 0;
    for (int level = 1; made && level <= levels; ++level) {
        const int below = ::mkdirat(fd, name.c_str(), 0755) == 0
                              ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                              : -1;
        ::close(fd);
        fd = below;
        path += "/" + name;
        made = fd >= 0 && each(fd, level, path);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return made;
}

// Makes a file `name` holding `content` in the open folder `folder`;
// false when it cannot.
inline bool make_file_at(int folder, const char* name, const std::string& content = {})
{
    const int file = ::openat(folder, name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (file < 0) {
        return false;
    }
    const bool written =
        ::write(file, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(file);
    return written;
}

// Removes everything below the open folder `fd` through handles, which
// works at any depth; closes `fd`.
inline void remove_below(int fd)
{
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (dir == nullptr) {
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (entry->d_type == DT_DIR) {
            remove_below(
                ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

// Removes everything below `folder`, however deep.
inline void remove_below(const std::string& folder)
{
    remove_below(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Empties a folder, however deep its tree, at the end of the scope, also
// when a test stops at a failed assertion; declared after the TempDir that
// holds the tree, it runs before that removes the folder itself.
class EmptiedAtEnd {
public:
    explicit EmptiedAtEnd(std::string folder) : folder_(std::move(folder)) {}
    ~EmptiedAtEnd() { remove_below(folder_); }
    EmptiedAtEnd(const EmptiedAtEnd&) = delete;
    EmptiedAtEnd& operator=(const EmptiedAtEnd&) = delete;

private:
    std::string folder_;
};

}  // namespace quorvane::testing
