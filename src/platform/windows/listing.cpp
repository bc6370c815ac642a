// Listing folders on Windows: FindFirstFileExW/FindNextFileW, with the kind
// of each entry from its attributes and reparse tag. Junctions count as
// folders and are entered; symbolic links are not. A recursive walk lists
// several folders at once while their listings wait (folder_walk.hpp).

#include "platform/listing.hpp"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/wait_gauge.hpp"
#include "platform/entry_kind.hpp"
#include "platform/folder_ancestry.hpp"
#include "platform/folder_walk.hpp"
#include "platform/system_error.hpp"
#include "platform/walk_threads.hpp"
#include "platform/windows/wide.hpp"

namespace quorvane {

// The values entry_kind reads are Windows' own.
static_assert(windows::ATTRIBUTE_DIRECTORY == FILE_ATTRIBUTE_DIRECTORY &&
              windows::ATTRIBUTE_DEVICE == FILE_ATTRIBUTE_DEVICE &&
              windows::ATTRIBUTE_REPARSE_POINT == FILE_ATTRIBUTE_REPARSE_POINT &&
              windows::REPARSE_TAG_SYMLINK == IO_REPARSE_TAG_SYMLINK &&
              windows::REPARSE_TAG_AF_UNIX == IO_REPARSE_TAG_AF_UNIX);

namespace {

using windows::EntryKind;

// Opens `path` following links and reads what it is. Gives false when it
// cannot be opened.
bool inspect(const std::string& path, BY_HANDLE_FILE_INFORMATION& info)
{
    const HANDLE handle = CreateFileW(system_path(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool read = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return read;
}

// Whether a symbolic link leads to a regular file.
bool leads_to_file(const std::string& path)
{
    BY_HANDLE_FILE_INFORMATION info;
    return inspect(path, info) &&
           windows::entry_kind(info.dwFileAttributes & ~FILE_ATTRIBUTE_REPARSE_POINT, 0) ==
               EntryKind::File;
}

struct FindCloser {
    void operator()(HANDLE handle) const { FindClose(handle); }
};

// Takes the entry `name` of `folder`, with its attributes and, for a
// reparse point, its tag: a file goes to `files`, one step of `progress`,
// a subfolder (with Walk::Recursive) to `subfolders`.
void take_entry(const std::string& folder, std::wstring_view name, DWORD attributes,
                DWORD reparse_tag, Walk walk, PathList& files, std::vector<std::string>& subfolders,
                WorkProgress* progress)
{
    if (name == L"." || name == L"..") {
        return;
    }
    std::string path = join_path(folder, from_wide(name));
    const auto add_file = [&files, progress](const std::string& file) {
        files.push_back(file);
        if (progress != nullptr) {
            progress->step();
        }
    };
    switch (windows::entry_kind(attributes, reparse_tag)) {
    case EntryKind::File:
        add_file(path);
        break;
    case EntryKind::Link:
        if (leads_to_file(path)) {
            add_file(path);
        }
        break;
    case EntryKind::Folder:
        if (walk == Walk::Recursive) {
            subfolders.push_back(std::move(path));
        }
        break;
    case EntryKind::Other:
        break;
    }
}

// Lists one folder: its files go to `files`, each one step of `progress`,
// its subfolders (with Walk::Recursive) to `subfolders`. Gives 0 or the
// error that stopped it (ERROR_CANCELLED when `progress` asks to stop).
int list_folder(const std::string& folder, Walk walk, PathList& files,
                std::vector<std::string>& subfolders, WorkProgress* progress)
{
    WIN32_FIND_DATAW found;
    const HANDLE search =
        FindFirstFileExW(system_path(join_path(folder, "*")).c_str(), FindExInfoBasic, &found,
                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // The root of an empty drive has no "." entry: nothing is found.
        return error == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(error);
    }
    const std::unique_ptr<void, FindCloser> closer(search);
    do {
        if (stop_requested(progress)) {
            return ERROR_CANCELLED;
        }
        take_entry(folder, found.cFileName, found.dwFileAttributes, found.dwReserved0, walk, files,
                   subfolders, progress);
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    return error == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(error);
}

// Lists the folder open as `handle`, whose path is `folder`, as list_folder
// lists one by its path: GetFileInformationByHandleEx with
// FileFullDirectoryInfo reads the entries that FindNextFileW reads, from
// the handle the walk opened anyway, with the reparse tag of a reparse
// point in EaSize ([MS-FSA] 2.1.5.6.3.3 "FileFullDirectoryInformation").
int list_open_folder(HANDLE handle, const std::string& folder, PathList& files,
                     std::vector<std::string>& subfolders, WorkProgress* progress)
{
    // As much as FIND_FIRST_EX_LARGE_FETCH asks for at a time; in 64-bit
    // units, as the entries are aligned.
    std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t));
    const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
    for (bool first = true;; first = false) {
        if (!GetFileInformationByHandleEx(handle, FileFullDirectoryInfo, buffer.data(), size)) {
            const DWORD error = GetLastError();
            return error == ERROR_NO_MORE_FILES || (first && error == ERROR_FILE_NOT_FOUND)
                       ? 0
                       : static_cast<int>(error);
        }
        const auto* at = reinterpret_cast<const unsigned char*>(buffer.data());
        for (;;) {
            if (stop_requested(progress)) {
                return ERROR_CANCELLED;
            }
            const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(at);
            const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(WCHAR));
            const DWORD tag =
                (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? entry->EaSize : 0;
            take_entry(folder, name, entry->FileAttributes, tag, Walk::Recursive, files, subfolders,
                       progress);
            if (entry->NextEntryOffset == 0) {
                break;
            }
            at += entry->NextEntryOffset;
        }
    }
}

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};

FolderIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info)
{
    return {info.dwVolumeSerialNumber,
            (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// Who the folder at `path` is, following links; false when it cannot be
// opened.
bool identify(const std::string& path, FolderIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!inspect(path, info)) {
        return false;
    }
    identity = identity_of(info);
    return true;
}

// A subfolder waiting to be listed, and the folders above it.
struct PendingFolder {
    std::string path;
    std::shared_ptr<const FolderAncestry> parent;
};

// Lists one pending subfolder: its files to `files`, its subfolders to
// `subfolders`. One that cannot be opened or read, or that is its own
// ancestor, is skipped with everything below it; what it listed before
// failing is dropped too.
Listed list_subfolder(const PendingFolder& subfolder, PathList& files,
                      std::vector<PendingFolder>& subfolders, WorkProgress* progress)
{
    // One opening serves both who the folder is and its entries: on a
    // network share each opening is a round trip to the server, and Wine's
    // server opens files one at a time.
    const HANDLE handle = CreateFileW(system_path(subfolder.path).c_str(), FILE_LIST_DIRECTORY,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return Listed::Skipped;
    }
    const std::unique_ptr<void, HandleCloser> closer(handle);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return Listed::Skipped;
    }
    std::shared_ptr<const FolderAncestry> ancestry =
        enter_folder(subfolder.parent, identity_of(info));
    if (ancestry == nullptr) {
        return Listed::Skipped;
    }
    PathList sub_files(std::string(files.root()));
    std::vector<std::string> sub_folders;
    if (list_open_folder(handle, subfolder.path, sub_files, sub_folders, progress) != 0) {
        return Listed::Skipped;
    }
    files.append(sub_files);
    for (std::string& path : sub_folders) {
        subfolders.push_back({std::move(path), ancestry});
    }
    return Listed::Whole;
}

// A listing that takes longer than this waited for the volume: one that
// Windows answers from its cache takes tens of microseconds, one under
// Wine a few hundred, while a listing on a network share takes at least a
// few round trips to the server.
constexpr std::chrono::microseconds LISTING_WAITED{500};

// The Windows part of a recursive walk (SubfolderWalk): subfolders opened
// by their paths, which no shortage of descriptors holds up, and a gauge
// of the clock.
class WindowsLister {
public:
    using Folder = PendingFolder;

    static Listed list(const PendingFolder& folder, PathList& files,
                       std::vector<PendingFolder>& subfolders, WorkProgress* progress)
    {
        return list_subfolder(folder, files, subfolders, progress);
    }
    static bool close_parents(const std::vector<PendingFolder>&) { return false; }
    ClockWaitGauge gauge() { return ClockWaitGauge(waits_, LISTING_WAITED); }

private:
    OverlappingWaits waits_;
};

}  // namespace

// A drive's current folder is the process's to change (and the folder
// chooser may): the folder is read as the system reads it now, once.
std::string resolved_folder(std::string folder)
{
    return is_drive_relative(folder) ? full_path(folder) : folder;
}

bool is_existing_folder(const std::string& path)
{
    BY_HANDLE_FILE_INFORMATION info;
    return inspect(path, info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

Result<PathList> list_files(const std::string& folder, Walk walk, WorkProgress* progress)
{
    return list_files(folder, walk, progress, walk_threads());
}

Result<PathList> list_files(const std::string& folder, Walk walk, WorkProgress* progress,
                            WalkThreads threads)
{
    const Error stopped{WORK_STOPPED, "Stopped"};
    PathList files(folder_prefix(folder));
    std::vector<std::string> top_subfolders;
    if (const int error = list_folder(folder, walk, files, top_subfolders, progress)) {
        if (stop_requested(progress)) {
            return stopped;
        }
        return Error{CANNOT_READ_FOLDER, SystemError(error).describe()};
    }
    if (top_subfolders.empty()) {
        return files;
    }
    // A junction may lead back to a folder above it, which is not entered
    // again; a folder reached through two junctions side by side is listed
    // under both paths.
    FolderIdentity top;
    std::shared_ptr<const FolderAncestry> top_ancestry;
    if (identify(folder, top)) {
        top_ancestry = enter_folder(nullptr, top);
    }
    // Taken from the back, so the first subfolder is listed first.
    std::vector<PendingFolder> pending;
    for (auto it = top_subfolders.rbegin(); it != top_subfolders.rend(); ++it) {
        pending.push_back({std::move(*it), top_ancestry});
    }
    // Listing is mostly waiting for the volume on a network share, which
    // overlaps when threads list different folders.
    WindowsLister lister;
    SubfolderWalk walk_below(lister, std::move(pending), threads, folder_prefix(folder), progress);
    walk_below.run(files);
    if (stop_requested(progress)) {
        return stopped;
    }
    return files;
}

}  // namespace quorvane
