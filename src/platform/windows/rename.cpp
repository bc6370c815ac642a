// Renaming on Windows. MoveFileExW without MOVEFILE_REPLACE_EXISTING never
// replaces an existing entry, so it alone is the no-replace rename. A
// folder stays open as a handle, kept as a C runtime descriptor so that it
// fits the interface the POSIX side shares; entries are named by the
// folder's final path (which the system gives in its "\\?\" form, free of
// the MAX_PATH limit) and the name within it.

#include "platform/rename.hpp"

#include <windows.h>

#include <fcntl.h>
#include <io.h>


#include "platform/paths.hpp"
#include "platform/rename_steps.hpp"
#include "platform/system_error.hpp"
#include "platform/windows/entry_path.hpp"
#include "platform/windows/wide.hpp"

namespace quorvane {
namespace {

int result_of(BOOL succeeded) { return succeeded ? 0 : static_cast<int>(GetLastError()); }

// The errors by which Windows says that the destination is taken.
bool taken(int error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

// The path of the open folder `folder`, as the system names it.
std::wstring folder_path(int folder)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(folder));
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, path.data(),
                                                       static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length);
    }
}

}  // namespace

std::wstring entry_path(int folder, const char* name)
{
    return system_path(join_path(from_wide(folder_path(folder)), name));
}

bool spelled_so(int folder, const char* name)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(entry_path(folder, name).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(search);
    return to_wide(name) == found.cFileName;
}

bool is_taken(int error) { return taken(error); }

unsigned long process_id() { return static_cast<unsigned long>(GetCurrentProcessId()); }

const RenameCalls& system_rename_calls()
{
    static const RenameCalls calls{
        .rename_no_replace =
            [](int folder, const char* from, const char* to) {
                return result_of(
                    MoveFileExW(entry_path(folder, from).c_str(), entry_path(folder, to).c_str(), 0));
            },
        .link =
            [](int folder, const char* from, const char* to) {
                return result_of(CreateHardLinkW(entry_path(folder, to).c_str(),
                                                 entry_path(folder, from).c_str(), nullptr));
            },
        .unlink =
            [](int folder, const char* name) {
                return result_of(DeleteFileW(entry_path(folder, name).c_str()));
            },
        .rename =
            [](int folder, const char* from, const char* to) {
                return result_of(MoveFileExW(entry_path(folder, from).c_str(),
                                             entry_path(folder, to).c_str(),
                                             MOVEFILE_REPLACE_EXISTING));
            },
        .look_up =
            [](int folder, const char* name) {
                return GetFileAttributesW(entry_path(folder, name).c_str()) != INVALID_FILE_ATTRIBUTES
                           ? 0
                           : static_cast<int>(GetLastError());
            },
        // MoveFileExW never replaces, so no name is ever reserved first.
        .create_placeholder = {},
        .is_placeholder = {},
    };
    return calls;
}

int rename_without_replacing(int folder, const char* from, const char* to,
                             const RenameCalls& calls)
{
    return calls.rename_no_replace(folder, from, to);
}

Result<std::vector<std::string>> folder_entries(int folder)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(entry_path(folder, "*").c_str(), FindExInfoBasic,
                                           &found, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
    std::vector<std::string> names;
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return names;  // the root of an empty drive
        }
        return Error{Error::Code::CannotReadFolder, system_error_text(static_cast<int>(error))};
    }
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(from_wide(name));
        }
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) {
        return Error{Error::Code::CannotReadFolder, system_error_text(static_cast<int>(error))};
    }
    return names;
}

// The volume's longest name in UTF-16 units (255 on NTFS, FAT and exFAT).
NameLimit name_limit(int folder)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(folder));
    DWORD longest = 0;
    if (!GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, &longest, nullptr, nullptr,
                                       0) ||
        longest == 0) {
        return {NO_NAME_LIMIT, NameUnit::Utf16Units};
    }
    return {longest, NameUnit::Utf16Units};
}

OpenFolder::~OpenFolder()
{
    if (handle_ >= 0) {
        _close(handle_);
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
            _close(handle_);
        }
        path_ = folder;
        handle_ = -1;
        // Reading attributes is the only right asked for: the folder is
        // reached and named, not read, and others may still rename it.
        const HANDLE handle =
            CreateFileW(system_path(path_).c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        BY_HANDLE_FILE_INFORMATION info;
        if (handle == INVALID_HANDLE_VALUE) {
            error_ = static_cast<int>(GetLastError());
        } else if (!GetFileInformationByHandle(handle, &info) ||
                   !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            error_ = ERROR_DIRECTORY;
            CloseHandle(handle);
        } else {
            handle_ = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
            error_ = handle_ < 0 ? static_cast<int>(ERROR_TOO_MANY_OPEN_FILES) : 0;
            if (handle_ < 0) {
                CloseHandle(handle);
            }
        }
    }
    const std::size_t name_start = folder.empty() ? 0 : path.rfind(PATH_SEPARATOR) + 1;
    return {handle_, error_, path.c_str() + name_start};
}

}  // namespace quorvane
