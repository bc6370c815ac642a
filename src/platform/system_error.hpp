#pragma once

// Errors as the system reports them: errno values on POSIX, Win32 error
// codes on Windows. The batch passes them on and shows their text.

#include <string>

namespace quorvane {

// The error of a rename whose destination is taken, and of a rename asked to
// move a file into another folder.
extern const int ENTRY_EXISTS_ERROR;
extern const int OTHER_FOLDER_ERROR;

// Whether `error` says that there is no such entry (ENOENT; on Windows
// ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND): the one failure of a
// lookup that proves a name free. Any other says nothing about the name.
bool is_no_such_entry(int error);

// The system's own description of `error`.
std::string system_error_text(int error);

}  // namespace quorvane
