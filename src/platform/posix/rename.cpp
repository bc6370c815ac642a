#include "platform/rename.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include "platform/paths.hpp"
#include "platform/posix/volume_type.hpp"
#include "platform/rename_steps.hpp"
#include "platform/system_error.hpp"

namespace quorvane {
namespace {

SystemError result_of(int returned) { return returned == 0 ? SystemError() : SystemError::last(); }

// Errors by which renameat2(2) says that the kernel or the file system does
// not offer RENAME_NOREPLACE.
bool flag_refused(SystemError error)
{
    return error == SystemError(EINVAL) || error == SystemError(ENOSYS) ||
           error == SystemError(EOPNOTSUPP);
}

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
bool links_refused(SystemError error)
{
    return error == SystemError(EPERM) || error == SystemError(EOPNOTSUPP) ||
           error == SystemError(ENOSYS) || error == SystemError(EMLINK);
}

// Errors by which open(2) says that the file system cannot create a file
// only where none exists.
bool exclusive_create_refused(SystemError error)
{
    return error == SystemError(EOPNOTSUPP) || error == SystemError(ENOSYS);
}

std::int64_t nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

SystemError make_placeholder(const FolderHandle& folder, const char* name, Placeholder& made)
{
    const int descriptor =
        ::openat(folder.native(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return SystemError::last();
    }
    const std::string text = placeholder_text(placeholder_token());
    struct stat st;
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written != static_cast<ssize_t>(text.size()) || ::fstat(descriptor, &st) != 0) {
        const SystemError error = written < 0 || written == static_cast<ssize_t>(text.size())
                                      ? SystemError::last()
                                      : SystemError(ENOSPC);
        ::close(descriptor);
        ::unlinkat(folder.native(), name, 0);
        return error;
    }
    made.file = SystemHandle(descriptor);
    made.size = static_cast<std::uint64_t>(st.st_size);
    made.device = st.st_dev;
    made.file_number = st.st_ino;
    made.modified_ns = nanoseconds(st.st_mtim);
    made.changed_ns = nanoseconds(st.st_ctim);
    return {};
}

bool unchanged_placeholder(const struct stat& st, const Placeholder& made)
{
    return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == made.size &&
           st.st_dev == made.device && st.st_ino == made.file_number &&
           nanoseconds(st.st_mtim) == made.modified_ns &&
           nanoseconds(st.st_ctim) == made.changed_ns;
}

bool placeholder_in_place(const FolderHandle& folder, const char* name, const Placeholder& made)
{
    // The open descriptor keeps the placeholder's file number from going to
    // another file, so the same number at the name is the same file; a
    // volume that gives every file one number still shows a new file by its
    // times. A write over its text within one tick of a coarse clock (FAT
    // keeps two seconds) shows in the text itself.
    struct stat at_name;
    struct stat held;
    return ::fstatat(folder.native(), name, &at_name, AT_SYMLINK_NOFOLLOW) == 0 &&
           unchanged_placeholder(at_name, made) &&
           (!made.file.is_open() ||
            (::fstat(made.file.native(), &held) == 0 && unchanged_placeholder(held, made))) &&
           file_holds(folder, name, placeholder_text(placeholder_token()));
}

// Closes the descriptor of a placeholder when the rename is over.
class HeldPlaceholder {
public:
    explicit HeldPlaceholder(Placeholder& made) : made_(made) {}
    ~HeldPlaceholder() { release(); }
    HeldPlaceholder(const HeldPlaceholder&) = delete;
    HeldPlaceholder& operator=(const HeldPlaceholder&) = delete;

    void release() { made_.file.close(); }

private:
    Placeholder& made_;
};

// The last resort, for volumes with neither a no-replace rename nor hard
// links: `to` is reserved by a placeholder, and the plain rename replaces
// only that.
SystemError rename_over_placeholder(const FolderHandle& folder, const char* from, const char* to,
                                    const RenameCalls& calls)
{
    Placeholder made;
    if (const SystemError error = calls.create_placeholder(folder, to, made)) {
        // A name the volume cannot store fails here, before the file is
        // touched: some volumes (fusefat) delete the source of a rename
        // that fails for its new name.
        return exclusive_create_refused(error) ? NO_SAFE_RENAME_ERROR : error;
    }
    HeldPlaceholder held(made);
    if (!calls.is_placeholder(folder, to, made)) {
        // Another program has put a file of its own at the name or written
        // into the placeholder: what is there now is its own, left alone.
        return ENTRY_EXISTS_ERROR;
    }
    // Closed before the rename, so that a FUSE volume does not keep the
    // replaced placeholder under a hidden name while it is open.
    held.release();
    // Some volumes (fusefat) give a file renamed over another the times of
    // the entry it replaces, here the placeholder's, which that volume
    // stamps as it closes: the file's own are put back after the rename, as
    // a rename keeps them everywhere else. The undo and the next start's
    // recovery know a file by them where the volume numbers its files anew.
    struct stat before;
    const bool timed = ::fstatat(folder.native(), from, &before, AT_SYMLINK_NOFOLLOW) == 0;
    const SystemError error = calls.rename(folder, from, to);
    if (error && calls.is_placeholder(folder, to, made)) {
        // Should this fail too, the placeholder stays at `to`; its text says
        // what it is, and the batch finds it by that and keeps its record.
        static_cast<void>(calls.unlink(folder, to));
    }
    if (!error && timed) {
        // The rename is done whatever this gives: a file whose times stay
        // changed is still the file, at its new name.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        static_cast<void>(::utimensat(folder.native(), to, times, AT_SYMLINK_NOFOLLOW));
    }
    return error;
}

}  // namespace

bool file_holds(const FolderHandle& folder, const char* name, std::string_view bytes)
{
    const int file = ::openat(folder.native(), name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    struct stat st;
    std::string read(bytes.size() + 1, '\0');
    const bool holds =
        ::fstat(file, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::size_t>(st.st_size) == bytes.size() &&
        ::read(file, read.data(), read.size()) == static_cast<ssize_t>(bytes.size()) &&
        std::string_view(read).substr(0, bytes.size()) == bytes;
    ::close(file);
    return holds;
}

bool renames_through_placeholders(const FolderHandle& folder, const RenameCalls& calls)
{
    static std::atomic<unsigned> counter{0};
    const std::string probe =
        "quorvane-probe-" + std::to_string(process_id()) + "-" + std::to_string(counter++);
    const std::string moved = probe + "-moved";
    const int made = ::openat(folder.native(), probe.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made < 0) {
        return false;  // nothing can be made here, so no placeholder either
    }
    ::close(made);
    bool through_placeholders = false;
    const SystemError renamed = calls.rename_no_replace(folder, probe.c_str(), moved.c_str());
    if (!renamed) {
        static_cast<void>(calls.unlink(folder, moved.c_str()));
        return false;
    }
    if (flag_refused(renamed)) {
        const SystemError linked = calls.link(folder, probe.c_str(), moved.c_str());
        if (!linked) {
            static_cast<void>(calls.unlink(folder, moved.c_str()));
        }
        through_placeholders = links_refused(linked);
    }
    static_cast<void>(calls.unlink(folder, probe.c_str()));
    return through_placeholders;
}

// A folder that cannot be read proves nothing, which counts as no.
bool spelled_so(const FolderHandle& folder, const char* name)
{
    const Result<std::vector<std::string>> entries = folder_entries(folder);
    return entries && std::find(entries->begin(), entries->end(), name) != entries->end();
}

bool is_taken(SystemError error) { return error == ENTRY_EXISTS_ERROR; }

unsigned long process_id() { return static_cast<unsigned long>(::getpid()); }

const RenameCalls& system_rename_calls()
{
    static const RenameCalls calls{
        .rename_no_replace =
            [](const FolderHandle& folder, const char* from, const char* to) {
                const int at = folder.native();
                return result_of(::renameat2(at, from, at, to, RENAME_NOREPLACE));
            },
        .link =
            [](const FolderHandle& folder, const char* from, const char* to) {
                return result_of(::linkat(folder.native(), from, folder.native(), to, 0));
            },
        .unlink = [](const FolderHandle& folder,
                     const char* name) { return result_of(::unlinkat(folder.native(), name, 0)); },
        .rename =
            [](const FolderHandle& folder, const char* from, const char* to) {
                return result_of(::renameat(folder.native(), from, folder.native(), to));
            },
        .look_up =
            [](const FolderHandle& folder, const char* name) {
                struct stat st;
                return result_of(::fstatat(folder.native(), name, &st, AT_SYMLINK_NOFOLLOW));
            },
        .create_placeholder = make_placeholder,
        .is_placeholder = placeholder_in_place,
    };
    return calls;
}

SystemError rename_without_replacing(const FolderHandle& folder, const char* from, const char* to,
                                     const RenameCalls& calls)
{
    const SystemError renamed = calls.rename_no_replace(folder, from, to);
    if (!flag_refused(renamed)) {
        return renamed;
    }

    const SystemError linked = calls.link(folder, from, to);
    if (!linked) {
        const SystemError unlinked = calls.unlink(folder, from);
        if (unlinked) {
            // Both names lead to the file; take the new one back so that the
            // folder is as it was.
            // FIXME: should this fail too, the file stays under both names
            // and the error does not say so.
            static_cast<void>(calls.unlink(folder, to));
        }
        return unlinked;
    }
    if (!links_refused(linked)) {
        return linked;
    }

    return rename_over_placeholder(folder, from, to, calls);
}

Result<std::vector<std::string>> folder_entries(const FolderHandle& folder)
{
    const int handle = ::openat(folder.native(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = handle < 0 ? nullptr : ::fdopendir(handle);
    if (dir == nullptr) {
        const SystemError error = SystemError::last();
        if (handle >= 0) {
            ::close(handle);
        }
        return Error{CANNOT_READ_FOLDER, error.describe()};
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    const SystemError error = SystemError::last();
    ::closedir(dir);
    if (error) {
        return Error{CANNOT_READ_FOLDER, error.describe()};
    }
    return names;
}

namespace {

// statfs(2)'s f_type of the kernel's own file systems that count UTF-16
// units (linux/magic.h; ntfs3 sets "ntfs" as its magic number).
constexpr long MSDOS_MAGIC = 0x4d44;
constexpr long EXFAT_MAGIC = 0x2011BAB0;
constexpr long NTFS_MAGIC = 0x5346544e;
constexpr long NTFS3_MAGIC = 0x7366746e;
constexpr long FUSE_MAGIC = 0x65735546;

std::string text_of_file(const char* path)
{
    std::string text;
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return text;
    }
    char buffer[16384];
    ssize_t got;
    while ((got = ::read(file, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(file);
    return text;
}

// The type of a FUSE volume, which the kernel cannot tell: the one that its
// program gave the mount.
std::string fuse_type(int folder)
{
    struct stat st;
    if (::fstat(folder, &st) != 0) {
        return {};
    }
    return mount_type(text_of_file("/proc/self/mountinfo"), major(st.st_dev), minor(st.st_dev));
}

// How the volume of `folder` keeps names: its unit, and whether they must be
// Unicode.
NameLimit names_of(int folder)
{
    struct statfs volume;
    if (::fstatfs(folder, &volume) != 0) {
        return {};
    }
    switch (static_cast<long>(volume.f_type)) {
    case MSDOS_MAGIC:
    case EXFAT_MAGIC:
    case NTFS_MAGIC:
    case NTFS3_MAGIC:
        return {NO_NAME_LIMIT, NameUnit::Utf16Units, true};
    case FUSE_MAGIC: {
        const std::string type = fuse_type(folder);
        return {NO_NAME_LIMIT, name_unit_of_type(type), unicode_names_of_type(type)};
    }
    default:
        return {};
    }
}

}  // namespace

NameUnit name_unit_of_type(std::string_view type)
{
    for (const std::string_view prefix : {"fuseblk.", "fuse."}) {
        if (type.starts_with(prefix)) {
            type.remove_prefix(prefix.size());
            break;
        }
    }
    for (const std::string_view utf16 :
         {"vfat", "msdos", "exfat", "ntfs", "ntfs3", "ntfs-3g", "lowntfs-3g"}) {
        if (type == utf16) {
            return NameUnit::Utf16Units;
        }
    }
    return NameUnit::Bytes;
}

bool unicode_names_of_type(std::string_view type)
{
    return name_unit_of_type(type) == NameUnit::Utf16Units || type == "fuseblk" || type == "fuse";
}

std::string mount_type(std::string_view mountinfo, unsigned major, unsigned minor)
{
    // Each line: id, parent id, major:minor, root, mount point, options,
    // optional fields, "-", type, source, super options (proc(5)).
    const std::string device = std::to_string(major) + ":" + std::to_string(minor);
    while (!mountinfo.empty()) {
        const std::size_t end = std::min(mountinfo.find('\n'), mountinfo.size());
        const std::string_view line = mountinfo.substr(0, end);
        mountinfo.remove_prefix(std::min(end + 1, mountinfo.size()));
        const std::size_t first = line.find(' ');
        const std::size_t second = first == line.npos ? line.npos : line.find(' ', first + 1);
        const std::size_t third = second == line.npos ? line.npos : line.find(' ', second + 1);
        const std::size_t dash = line.find(" - ");
        if (third == line.npos || dash == line.npos ||
            line.substr(second + 1, third - second - 1) != device) {
            continue;
        }
        const std::string_view rest = line.substr(dash + 3);
        return std::string(rest.substr(0, rest.find(' ')));
    }
    return {};
}

NameLimit name_limit(const FolderHandle& handle)
{
    const int folder = handle.native();
    NameLimit names = names_of(folder);
    if (names.unit == NameUnit::Utf16Units) {
        // Such volumes report their limit in bytes of the kernel's
        // encoding (vfat: 255 units times 6), which a name never reaches.
        names.length = 255;
        return names;
    }
    errno = 0;
    const long limit = ::fpathconf(folder, _PC_NAME_MAX);
    if (limit > 0) {
        names.length = static_cast<std::size_t>(limit);
    }
    // Otherwise -1 with errno unchanged means the system names no limit; a
    // failed query leaves the check to the rename itself.
    return names;
}

void SystemHandle::close()
{
    if (native_ >= 0) {
        ::close(std::exchange(native_, NONE));
    }
}

OpenFolder::Located OpenFolder::locate(const std::string& path, std::string_view folder)
{
    if (!tried_ || folder != path_) {
        tried_ = true;
        handle_.close();
        path_ = folder;
        int opened = open_folder_at(AT_FDCWD, path_.empty() ? "." : path_.c_str());
        if (opened < 0 && errno == ENAMETOOLONG) {
            opened = open_long_folder(path_);
        }
        error_ = opened < 0 ? SystemError::last() : SystemError();
        handle_ = FolderHandle(opened);
    }
    // The name follows the last separator or the root: "D:a.txt" is a.txt in
    // the drive's current folder.
    return {handle_, error_, path.c_str() + (path.size() - file_name(path).size())};
}

}  // namespace quorvane
