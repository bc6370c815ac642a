/*
 * Builds SystemError values from POSIX errno codes and turns them into text.
 */
#include "platform/system_error.hpp"

#include <cerrno>
#include <cstring>

#include "platform/program_errors.hpp"

namespace quorvane {

const SystemError ENTRY_EXISTS_ERROR{EEXIST};
const SystemError OTHER_FOLDER_ERROR{EXDEV};
const SystemError NAME_TOO_LONG_ERROR{ENAMETOOLONG};

// Must run right after the failing call, since later calls may overwrite errno.
SystemError SystemError::last() { return SystemError(errno); }

SystemError SystemError::stopped() { return SystemError(ECANCELED); }

bool SystemError::is_no_such_entry() const { return code_ == ENOENT; }

std::string SystemError::describe() const
{
    // Returns a copy, as strerror's buffer may be reused.
    return is_program_error() ? program_error_text(*this) : std::strerror(code_);
}

}  // namespace quorvane
