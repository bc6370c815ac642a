#pragma once

// The system's errors that the tests' file systems in memory give, and the
// texts that describe them: strerror's on Linux, the system's own messages
// on Windows, which depend on its language.

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#include <string>

#include "platform/system_error.hpp"

namespace quorvane::testing {

#ifdef _WIN32
inline constexpr int REFUSED = ERROR_ACCESS_DENIED;
inline constexpr int IO_FAILED = ERROR_IO_DEVICE;
inline constexpr int NO_SUCH_ENTRY = ERROR_FILE_NOT_FOUND;
inline const std::string REFUSED_TEXT = SystemError(REFUSED).describe();
inline const std::string IO_FAILED_TEXT = SystemError(IO_FAILED).describe();
inline const std::string EXISTS_TEXT = ENTRY_EXISTS_ERROR.describe();
#else
inline constexpr int REFUSED = EACCES;
inline constexpr int IO_FAILED = EIO;
inline constexpr int NO_SUCH_ENTRY = ENOENT;
inline const std::string REFUSED_TEXT = "Permission denied";
inline const std::string IO_FAILED_TEXT = "Input/output error";
inline const std::string EXISTS_TEXT = "File exists";
#endif

}  // namespace quorvane::testing
