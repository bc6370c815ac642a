#pragma once

// Errors as the system reports them: errno values on POSIX, Win32 error
// codes on Windows. The batch passes them on and shows their text.

#include <string>

namespace quorvane {

// The error of a rename whose destination is taken, and of a rename asked to
// move a file into another folder.
extern const int ENTRY_EXISTS_ERROR;
extern const int OTHER_FOLDER_ERROR;

// The system's own description of `error`.
std::string system_error_text(int error);

}  // namespace quorvane
