/*
 * Finds the folder for saved state and does the file work in it, from locked creation to listing
 * and deletion. Failures come back as a SystemError, a default one meaning success. create_locked
 * and open_locked hand over a handle only once it holds the lock, and closing that handle gives
 * the lock up. write_all and read_all work through such a handle, from its current position.
 */
#include "platform/state_files.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "platform/windows/wide.hpp"

namespace quorvane {

std::string state_folder()
{
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    // Unset and empty both give an empty path, which callers must check for.
    if (local == nullptr || local[0] == L'\0') {
        return {};
    }
    return from_wide(local) + "\\Quorvane";
}

SystemError make_folder_tree(const std::string& path)
{
    // Each prefix that ends before a backslash; those that cannot be made
    // (a drive, the "\\?\" prefix, a folder there already) are passed by,
    // and the last one's failure says why.
    SystemError last;
    // Starting at 1 keeps a leading backslash from making an empty prefix. "C:\a\b" gives "C:",
    // "C:\a" and, at npos, the whole path.
    for (std::size_t slash = path.find('\\', 1);; slash = path.find('\\', slash + 1)) {
        const std::wstring part = system_path(path.substr(0, slash));
        last = CreateDirectoryW(part.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS
                   ? SystemError()
                   : SystemError::last();
        if (slash == std::string::npos) {
            break;
        }
    }
    // The attributes decide, not the loop's result: a plain file of that name also gives
    // ERROR_ALREADY_EXISTS, and must end as ERROR_DIRECTORY.
    const DWORD attributes = GetFileAttributesW(system_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return last ? last : SystemError::last();
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? SystemError()
                                                        : SystemError(ERROR_DIRECTORY);
}

namespace {

// Takes the file's exclusive lock without waiting. Windows' locks keep
// other handles from reading what they cover, so the lock covers one byte
// far past any record's end rather than the record itself.
bool lock_record(HANDLE file)
{
    OVERLAPPED at{};
    // Locking past a file's end is allowed and does not lengthen it. Creator and opener exclude
    // each other because both lock this same byte.
    at.OffsetHigh = 0x7fffffff;
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

SystemHandle open_file(const std::string& path, DWORD access, DWORD disposition)
{
    // Shared for deletion, so that the program that holds the lock can
    // remove its file while another has it open.
    const HANDLE file = CreateFileW(system_path(path).c_str(), access,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return SystemHandle(file == INVALID_HANDLE_VALUE ? SystemHandle::NONE : file);
}

}  // namespace

SystemError create_locked(const std::string& path, SystemHandle& file)
{
    SystemHandle made = open_file(path, GENERIC_WRITE | DELETE, CREATE_NEW);
    if (!made.is_open()) {
        return SystemError::last();
    }
    if (!lock_record(made.native())) {
        // Kept before the clean-up, whose calls may overwrite the thread's last error.
        const SystemError error = SystemError::last();
        made.close();
        DeleteFileW(system_path(path).c_str());
        return error;
    }
    file = std::move(made);
    return {};
}

// A lock held elsewhere gives success with `busy` set and `file` untouched, so callers must look
// at `busy` before using the handle.
SystemError open_locked(const std::string& path, SystemHandle& file, bool& busy)
{
    busy = false;
    SystemHandle opened = open_file(path, GENERIC_READ, OPEN_EXISTING);
    if (!opened.is_open()) {
        return SystemError::last();
    }
    if (!lock_record(opened.native())) {
        if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING) {
            busy = true;
            return {};
        }
        return SystemError::last();
    }
    file = std::move(opened);
    return {};
}

// A handle can outlive the deletion of its file, as open_file shares deletion, so holding the lock
// does not prove that the file stays. A failed query counts as not named.
bool still_named(const SystemHandle& file)
{
    FILE_STANDARD_INFO info{};
    return GetFileInformationByHandleEx(file.native(), FileStandardInfo, &info, sizeof info) &&
           !info.DeletePending;
}

SystemError write_all(const SystemHandle& file, std::string_view bytes)
{
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count, to which 4 GiB would be cast as 0. In steps of at most 1
        // GiB, 2.5 GiB goes as 1, 1 and 0.5.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file.native(), bytes.data(), chunk, &written, nullptr)) {
            return SystemError::last();
        }
        bytes.remove_prefix(written);
    }
    return {};
}

SystemError read_all(const SystemHandle& file, std::string& bytes)
{
    bytes.clear();
    char buffer[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.native(), buffer, sizeof buffer, &got, nullptr)) {
            return SystemError::last();
        }
        // A successful read of no bytes is the end of the file.
        if (got == 0) {
            return {};
        }
        bytes.append(buffer, got);
    }
}

SystemError flush_file(const SystemHandle& file)
{
    // FlushFileBuffers needs write access, which handles from create_locked have and those from
    // open_locked lack.
    return FlushFileBuffers(file.native()) ? SystemError() : SystemError::last();
}

SystemError flush_folder(const std::string&) { return {}; }

SystemError file_names(const std::string& folder, std::vector<std::string>& names)
{
    names.clear();
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(system_path(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return SystemError::last();
    }
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(from_wide(name));
        }
    } while (FindNextFileW(search, &found));
    // Read before FindClose, which may change the last error. After a failure `names` keeps what
    // was found so far.
    const SystemError error =
        GetLastError() == ERROR_NO_MORE_FILES ? SystemError() : SystemError::last();
    FindClose(search);
    return error;
}

SystemError remove_file(const std::string& path)
{
    return DeleteFileW(system_path(path).c_str()) ? SystemError() : SystemError::last();
}

SystemError move_aside(const std::string& from, const std::string& to)
{
    // Without flags the move fails if `to` exists or lies on another volume.
    return MoveFileExW(system_path(from).c_str(), system_path(to).c_str(), 0) ? SystemError()
                                                                              : SystemError::last();
}

}  // namespace quorvane
