#include "platform/rename.hpp"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvane {
namespace {

#ifndef _WIN32
int result_of(int returned) { return returned == 0 ? 0 : errno; }

// Errors by which renameat2(2) says that the kernel or the file system does
// not offer RENAME_NOREPLACE.
bool flag_refused(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Errors by which link(2) says that the file system has no hard links.
bool links_refused(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}
#endif

}  // namespace

#ifdef _WIN32

namespace {

// Paths here are UTF-8; the Windows API takes UTF-16.
std::wstring wide(const char* text)
{
    std::wstring out(MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), static_cast<int>(out.size()));
    return out;
}

}  // namespace

// MoveFileExW without MOVEFILE_REPLACE_EXISTING fails when the destination
// exists, except for the file itself under another case, which it renames.
const RenameCalls& system_rename_calls()
{
    static const RenameCalls calls{
        .rename_no_replace =
            [](const char* from, const char* to) {
                return MoveFileExW(wide(from).c_str(), wide(to).c_str(), 0)
                           ? 0
                           : static_cast<int>(GetLastError());
            },
    };
    return calls;
}

bool entry_exists(const std::string& path, const RenameCalls&)
{
    return GetFileAttributesW(wide(path.c_str()).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool same_entry(const std::string&, const std::string&, const RenameCalls&) { return false; }

int rename_without_replacing(const std::string& from, const std::string& to,
                             const RenameCalls& calls)
{
    return calls.rename_no_replace(from.c_str(), to.c_str());
}

#else

const RenameCalls& system_rename_calls()
{
    static const RenameCalls calls{
        .rename_no_replace =
            [](const char* from, const char* to) {
                return result_of(::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
            },
        .link = [](const char* from, const char* to) { return result_of(::link(from, to)); },
        .unlink = [](const char* path) { return result_of(::unlink(path)); },
        .rename = [](const char* from, const char* to) { return result_of(::rename(from, to)); },
        .identify =
            [](const char* path, EntryIdentity& identity) {
                struct stat st;
                if (::lstat(path, &st) != 0) {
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

bool entry_exists(const std::string& path, const RenameCalls& calls)
{
    EntryIdentity ignored;
    return calls.identify(path.c_str(), ignored) == 0;
}

bool same_entry(const std::string& a, const std::string& b, const RenameCalls& calls)
{
    EntryIdentity first;
    EntryIdentity second;
    return a != b && calls.identify(a.c_str(), first) == 0 &&
           calls.identify(b.c_str(), second) == 0 && first.device == second.device &&
           first.inode == second.inode && first.links == 1;
}

int rename_without_replacing(const std::string& from, const std::string& to,
                             const RenameCalls& calls)
{
    // The destination exists: it may be the file itself on a file system
    // that ignores case, where a change of case alone is a rename in place.
    const auto refuse_or_rename_in_place = [&] {
        return same_entry(from, to, calls) ? calls.rename(from.c_str(), to.c_str()) : EEXIST;
    };

    const int renamed = calls.rename_no_replace(from.c_str(), to.c_str());
    if (renamed == EEXIST) {
        return refuse_or_rename_in_place();
    }
    if (!flag_refused(renamed)) {
        return renamed;
    }

    const int linked = calls.link(from.c_str(), to.c_str());
    if (linked == 0) {
        const int unlinked = calls.unlink(from.c_str());
        if (unlinked != 0) {
            // Both names lead to the file; take the new one back so that the
            // folder is as it was.
            calls.unlink(to.c_str());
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
    if (entry_exists(to, calls)) {
        return refuse_or_rename_in_place();
    }
    return calls.rename(from.c_str(), to.c_str());
}

#endif

}  // namespace quorvane
