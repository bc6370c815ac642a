#pragma once

// Errors as the system reports them: errno values on POSIX, Win32 error
// codes on Windows, as one value that is made, compared and described here
// and nowhere else. A few errors are the program's own; they take numbers
// that neither system uses (bit 29 is the one Windows leaves to
// applications, far above any errno).

#include <string>

#include "base/result.hpp"

namespace quorvane {

// A function that gives one says whether it failed: the result is never
// dropped.
class [[nodiscard]] SystemError {
public:
    // No error.
    constexpr SystemError() = default;
    constexpr explicit SystemError(int code) : code_(code) {}

    // The calling thread's last error: errno on POSIX, GetLastError() on
    // Windows.
    static SystemError last();
    // The error of a step that long work refuses once the user has asked it
    // to stop (ECANCELED, ERROR_CANCELLED).
    static SystemError stopped();

    constexpr int code() const { return code_; }
    constexpr explicit operator bool() const { return code_ != 0; }

    // Whether it is one of the program's own rather than the system's.
    constexpr bool is_program_error() const { return (code_ & (1 << 29)) != 0 && code_ > 0; }
    // Whether it says that there is no such entry (ENOENT; on Windows
    // ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND): the one failure of a
    // lookup that proves a name free. Any other says nothing about the name.
    bool is_no_such_entry() const;
    // Its description: the system's own text, or the program's.
    std::string describe() const;

    friend constexpr bool operator==(SystemError, SystemError) = default;

private:
    int code_ = 0;
};

// The error of a rename whose destination is taken, and of a rename asked to
// move a file into another folder.
extern const SystemError ENTRY_EXISTS_ERROR;
extern const SystemError OTHER_FOLDER_ERROR;
// The error of a name longer than the volume takes.
extern const SystemError NAME_TOO_LONG_ERROR;

// A change of letter case that the volume did not keep: after the rename
// the folder still spells the name as before.
inline constexpr SystemError SPELLING_NOT_KEPT_ERROR{(1 << 29) | 1};
// A volume that offers no way to rename without the risk of replacing a
// file: no rename that refuses to replace, no hard links, no exclusive
// create.
inline constexpr SystemError NO_SAFE_RENAME_ERROR{(1 << 29) | 2};
// No variable names a place for the program's state folder (HOME, or
// LOCALAPPDATA on Windows, is not set).
inline constexpr SystemError NO_STATE_FOLDER_ERROR{(1 << 29) | 3};

// The kind of error of a folder that the system would not list.
inline constexpr ErrorKind CANNOT_READ_FOLDER{"cannot read folder"};

}  // namespace quorvane
