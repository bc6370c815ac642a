#include "platform/rename.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/paths.hpp"

namespace quorvane {
namespace {

int result_of(int returned) { return returned == 0 ? 0 : errno; }

// Errors by which renameat2(2) says that the kernel or the file system does
// not offer RENAME_NOREPLACE.
bool flag_refused(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Errors by which link(2) says that the file system has no hard links.
bool links_refused(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

}  // namespace


const int PATHS = AT_FDCWD;

const RenameCalls& system_rename_calls()
{
    static const RenameCalls calls{
        .rename_no_replace =
            [](int folder, const char* from, const char* to) {
                return result_of(::renameat2(folder, from, folder, to, RENAME_NOREPLACE));
            },
        .link = [](int folder, const char* from,
                   const char* to) { return result_of(::linkat(folder, from, folder, to, 0)); },
        .unlink = [](int folder, const char* name) { return result_of(::unlinkat(folder, name, 0)); },
        .rename = [](int folder, const char* from,
                     const char* to) { return result_of(::renameat(folder, from, folder, to)); },
        .identify =
            [](int folder, const char* name, EntryIdentity& identity) {
                struct stat st;
                if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    return errno;
                }
                identity = {static_cast<std::uint64_t>(st.st_dev),
                            static_cast<std::uint64_t>(st.st_ino),
                            static_cast<std::uint64_t>(st.st_nlink)};
                return 0;
            },
    };
    return calls;
}

bool entry_exists(int folder, const char* name, const RenameCalls& calls)
{
    EntryIdentity ignored;
    return calls.identify(folder, name, ignored) == 0;
}

bool same_entry(int folder, const char* a, const char* b, const RenameCalls& calls)
{
    EntryIdentity first;
    EntryIdentity second;
    return std::strcmp(a, b) != 0 && calls.identify(folder, a, first) == 0 &&
           calls.identify(folder, b, second) == 0 && first.device == second.device &&
           first.inode == second.inode && first.links == 1;
}

int rename_without_replacing(int folder, const char* from, const char* to,
                             const RenameCalls& calls)
{
    // The destination exists: it may be the file itself on a file system
    // that ignores case, where a change of case alone is a rename in place.
    const auto refuse_or_rename_in_place = [&] {
        return same_entry(folder, from, to, calls) ? calls.rename(folder, from, to) : EEXIST;
    };

    const int renamed = calls.rename_no_replace(folder, from, to);
    if (renamed == EEXIST) {
        return refuse_or_rename_in_place();
    }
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
    if (linked == EEXIST) {
        return refuse_or_rename_in_place();
    }
    if (!links_refused(linked)) {
        return linked;
    }

    // No atomic way is left: check right before the plain rename. Another
    // program could still create the destination in between.
    if (entry_exists(folder, to, calls)) {
        return refuse_or_rename_in_place();
    }
    return calls.rename(folder, from, to);
}

OpenFolder::~OpenFolder()
{
    if (handle_ >= 0) {
        ::close(handle_);
    }
}

OpenFolder::Located OpenFolder::locate(const std::string& path)
{
    const std::string_view folder = folder_of(path);
    if (handle_ < 0 || folder != path_) {
        if (handle_ >= 0) {
            ::close(handle_);
        }
        path_ = folder;
        handle_ = ::open(path_.empty() ? "." : path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (handle_ < 0) {
        return {PATHS, path.c_str()};
    }
    const std::size_t name_start = folder.empty() ? 0 : path.rfind(PATH_SEPARATOR) + 1;
    return {handle_, path.c_str() + name_start};
}

}  // namespace quorvane
