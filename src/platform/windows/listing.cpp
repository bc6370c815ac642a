// Listing folders on Windows: FindFirstFileExW/FindNextFileW, with the kind
// of each entry from its attributes and reparse tag. Junctions count as
// folders and are entered; symbolic links are not.

#include "platform/listing.hpp"

#include <windows.h>

#include <iterator>
#include <memory>
#include <set>
#include <utility>

#include "platform/entry_kind.hpp"
#include "platform/folder_ancestry.hpp"
#include "platform/system_error.hpp"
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
    const auto add_file = [&files, progress](const std::string& path) {
        files.push_back(path);
        if (progress != nullptr) {
            progress->step();
        }
    };
    do {
        if (stop_requested(progress)) {
            return ERROR_CANCELLED;
        }
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        std::string path = join_path(folder, from_wide(name));
        switch (windows::entry_kind(found.dwFileAttributes, found.dwReserved0)) {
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
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    return error == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(error);
}

// Who the folder at `path` is, following links; false when it cannot be
// opened.
bool identify(const std::string& path, FolderIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!inspect(path, info)) {
        return false;
    }
    identity = {info.dwVolumeSerialNumber,
                (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    return true;
}

// A subfolder waiting to be listed, and the folders above it.
struct PendingFolder {
    std::string path;
    std::shared_ptr<const FolderAncestry> parent;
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
    const Error stopped{Error::Code::Stopped, "Stopped"};
    PathList files(folder_prefix(folder));
    std::vector<std::string> top_subfolders;
    if (const int error = list_folder(folder, walk, files, top_subfolders, progress)) {
        if (stop_requested(progress)) {
            return stopped;
        }
        return Error{Error::Code::CannotReadFolder, SystemError(error).describe()};
    }
    // A junction may lead back to a folder above it, which is not entered
    // again; a folder reached through two junctions side by side is listed
    // under both paths.
    FolderIdentity top;
    std::shared_ptr<const FolderAncestry> top_ancestry;
    if (identify(folder, top)) {
        top_ancestry = enter_folder(nullptr, top);
    }
    std::vector<PendingFolder> pending;
    for (auto it = top_subfolders.rbegin(); it != top_subfolders.rend(); ++it) {
        pending.push_back({std::move(*it), top_ancestry});
    }
    while (!pending.empty()) {
        if (stop_requested(progress)) {
            return stopped;
        }
        const PendingFolder subfolder = std::move(pending.back());
        pending.pop_back();
        FolderIdentity identity;
        if (!identify(subfolder.path, identity)) {
            continue;
        }
        std::shared_ptr<const FolderAncestry> ancestry = enter_folder(subfolder.parent, identity);
        if (ancestry == nullptr) {
            continue;
        }
        // A subfolder that cannot be read is skipped with everything below
        // it; what it listed before failing is dropped too.
        PathList sub_files(folder_prefix(folder));
        std::vector<std::string> sub_folders;
        if (list_folder(subfolder.path, Walk::Recursive, sub_files, sub_folders, progress) != 0) {
            continue;
        }
        files.append(sub_files);
        // Pushed in reverse, so the first subfolder is listed next.
        for (auto it = sub_folders.rbegin(); it != sub_folders.rend(); ++it) {
            pending.push_back({std::move(*it), ancestry});
        }
    }
    if (stop_requested(progress)) {
        return stopped;
    }
    return files;
}

}  // namespace quorvane
