// Renaming on Windows. MoveFileExW without MOVEFILE_REPLACE_EXISTING never
// replaces an existing entry, so it alone is the no-replace rename. A
// folder stays open as a handle; entries are named by the folder's final
// path (which the system gives in its "\\?\" form, free of the MAX_PATH
// limit) and the name within it.

#include "platform/rename.hpp"

#include <windows.h>

#include "platform/paths.hpp"
#include "platform/rename_steps.hpp"
#include "platform/system_error.hpp"
#include "platform/windows/entry_path.hpp"
#include "platform/windows/wide.hpp"

namespace quorvane {
namespace {

SystemError result_of(BOOL succeeded) { return succeeded ? SystemError() : SystemError::last(); }

// The errors by which Windows says that the destination is taken.
bool taken(SystemError error)
{
    return error == SystemError(ERROR_ALREADY_EXISTS) || error == SystemError(ERROR_FILE_EXISTS);
}

// The path of the open folder `folder`, as the system names it now; empty
// where it cannot tell (Wine past MAX_PATH).
std::wstring final_path(const FolderHandle& folder)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(folder.native(), path.data(), static_cast<DWORD>(path.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            return {};
        }
        const bool fits = length < path.size();
        path.resize(length);
        if (fits) {
            return path;
        }
    }
}

}  // namespace

std::wstring entry_path(const FolderHandle& folder, const char* name)
{
    // The folder as the system names it follows the folder if it is moved;
    // the path it was opened by stands in where the system cannot tell.
    const std::wstring now = final_path(folder);
    return system_path(join_path(now.empty() ? folder.opened_path() : from_wide(now), name));
}

bool spelled_so(const FolderHandle& folder, const char* name)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(entry_path(folder, name).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(search);
    return to_wide(name) == found.cFileName;
}

bool is_taken(SystemError error) { return taken(error); }

// No rename here goes through a placeholder (MoveFileExW never replaces
// without being asked to), so no file is one.
bool file_holds(const FolderHandle&, const char*, std::string_view) { return false; }

bool renames_through_placeholders(const FolderHandle&, const RenameCalls&) { return false; }

unsigned long process_id() { return static_cast<unsigned long>(GetCurrentProcessId()); }

const RenameCalls& system_rename_calls()
{
    static const RenameCalls calls{
        .rename_no_replace =
            [](const FolderHandle& folder, const char* from, const char* to) {
                return result_of(MoveFileExW(entry_path(folder, from).c_str(),
                                             entry_path(folder, to).c_str(), 0));
            },
        .link =
            [](const FolderHandle& folder, const char* from, const char* to) {
                return result_of(CreateHardLinkW(entry_path(folder, to).c_str(),
                                                 entry_path(folder, from).c_str(), nullptr));
            },
        .unlink =
            [](const FolderHandle& folder, const char* name) {
                return result_of(DeleteFileW(entry_path(folder, name).c_str()));
            },
        .rename =
            [](const FolderHandle& folder, const char* from, const char* to) {
                return result_of(MoveFileExW(entry_path(folder, from).c_str(),
                                             entry_path(folder, to).c_str(),
                                             MOVEFILE_REPLACE_EXISTING));
            },
        .look_up =
            [](const FolderHandle& folder, const char* name) {
                return GetFileAttributesW(entry_path(folder, name).c_str()) !=
                               INVALID_FILE_ATTRIBUTES
                           ? SystemError()
                           : SystemError::last();
            },
        // MoveFileExW never replaces, so no name is ever reserved first.
        .create_placeholder = {},
        .is_placeholder = {},
    };
    return calls;
}

SystemError rename_without_replacing(const FolderHandle& folder, const char* from, const char* to,
                                     const RenameCalls& calls)
{
    return calls.rename_no_replace(folder, from, to);
}

Result<std::vector<std::string>> folder_entries(const FolderHandle& folder)
{
    WIN32_FIND_DATAW found;
    const HANDLE search =
        FindFirstFileExW(entry_path(folder, "*").c_str(), FindExInfoBasic, &found,
                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    std::vector<std::string> names;
    if (search == INVALID_HANDLE_VALUE) {
        const SystemError error = SystemError::last();
        if (error == SystemError(ERROR_FILE_NOT_FOUND)) {
            return names;  // the root of an empty drive
        }
        return Error{CANNOT_READ_FOLDER, error.describe()};
    }
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(from_wide(name));
        }
    } while (FindNextFileW(search, &found));
    const SystemError error = SystemError::last();
    FindClose(search);
    if (error != SystemError(ERROR_NO_MORE_FILES)) {
        return Error{CANNOT_READ_FOLDER, error.describe()};
    }
    return names;
}

// The volume's longest name in UTF-16 units (255 on NTFS, FAT and exFAT):
// the maximum component length that GetVolumeInformation gives, asked by
// the folder's handle, else of the root of its volume by path.
NameLimit name_limit(const FolderHandle& folder)
{
    DWORD longest = 0;
    if (GetVolumeInformationByHandleW(folder.native(), nullptr, 0, nullptr, &longest, nullptr,
                                      nullptr, 0) &&
        longest != 0) {
        return {longest, NameUnit::Utf16Units};
    }
    const std::wstring path = entry_path(folder, "");
    std::wstring root(path.size() + 1, L'\0');
    if (!GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size())) ||
        !GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) ||
        longest == 0) {
        return {NO_NAME_LIMIT, NameUnit::Utf16Units};
    }
    return {longest, NameUnit::Utf16Units};
}

void SystemHandle::close()
{
    if (native_ != NONE) {
        CloseHandle(std::exchange(native_, NONE));
    }
}

OpenFolder::Located OpenFolder::locate(const std::string& path, std::string_view folder)
{
    if (!tried_ || folder != path_) {
        tried_ = true;
        handle_.close();
        path_ = folder;
        // Reading attributes is the only right asked for: the folder is
        // reached and named, not read, and others may still rename it.
        const std::wstring opened_path = system_path(path_);
        const HANDLE handle =
            CreateFileW(opened_path.c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        BY_HANDLE_FILE_INFORMATION info;
        if (handle == INVALID_HANDLE_VALUE) {
            error_ = SystemError::last();
        } else if (!GetFileInformationByHandle(handle, &info) ||
                   !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            error_ = SystemError(ERROR_DIRECTORY);
            CloseHandle(handle);
        } else {
            error_ = {};
            handle_ = FolderHandle(handle, from_wide(opened_path));
        }
    }
    // The name follows the last separator or the root: "D:a.txt" is a.txt in
    // the drive's current folder.
    return {handle_, error_, path.c_str() + (path.size() - file_name(path).size())};
}

}  // namespace quorvane
