/*
 * Wraps Windows error codes as SystemError values and turns them into text for messages. last()
 * reads the calling thread's last error, so it must come before any other call that could change
 * it.
 */
#include "platform/system_error.hpp"

#include <windows.h>

#include "platform/program_errors.hpp"
#include "platform/windows/wide.hpp"

namespace quorvane {

// MoveFileExW without MOVEFILE_REPLACE_EXISTING gives ERROR_ALREADY_EXISTS
// for a taken destination.
const SystemError ENTRY_EXISTS_ERROR{ERROR_ALREADY_EXISTS};
const SystemError OTHER_FOLDER_ERROR{ERROR_NOT_SAME_DEVICE};
const SystemError NAME_TOO_LONG_ERROR{ERROR_FILENAME_EXCED_RANGE};

SystemError SystemError::last() { return SystemError(static_cast<int>(GetLastError())); }

SystemError SystemError::stopped() { return SystemError(ERROR_CANCELLED); }

bool SystemError::is_no_such_entry() const
{
    // Windows gives the first code when the last name is missing, the second when a folder on the
    // way to it is.
    return code_ == ERROR_FILE_NOT_FOUND || code_ == ERROR_PATH_NOT_FOUND;
}

std::string SystemError::describe() const
{
    if (is_program_error()) {
        return program_error_text(*this);
    }
    wchar_t* buffer = nullptr;
    // Windows allocates the text and stores its address in `buffer`, hence the cast, and LocalFree
    // must release it. IGNORE_INSERTS leaves marks such as %1 as they are, since no arguments are
    // passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code_), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0) {
        return "Windows error " + std::to_string(code_);
    }
    std::wstring text(buffer, length);
    LocalFree(buffer);
    // The system's messages end in a line break, which a message box line
    // does not want.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    return from_wide(text);
}

}  // namespace quorvane
