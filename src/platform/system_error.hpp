#pragma once

// Errors as the system reports them: errno values on POSIX, Win32 error
// codes on Windows. The batch passes them on and shows their text. A few
// errors are the program's own; they take numbers that neither system uses
// (bit 29 is the one Windows leaves to applications, far above any errno).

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

// A change of letter case that the volume did not keep: after the rename
// the folder still spells the name as before.
inline constexpr int SPELLING_NOT_KEPT_ERROR = (1 << 29) | 1;
// A volume that offers no way to rename without the risk of replacing a
// file: no rename that refuses to replace, no hard links, no exclusive
// create.
inline constexpr int NO_SAFE_RENAME_ERROR = (1 << 29) | 2;

// Whether `error` is one of the program's own rather than the system's.
inline bool is_program_error(int error) { return (error & (1 << 29)) != 0 && error > 0; }

// The description of `error`: the system's own, or the program's.
std::string system_error_text(int error);

}  // namespace quorvane
