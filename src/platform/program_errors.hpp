#pragma once

// The texts of the program's own errors, the same on every system.

#include <string>

#include "platform/system_error.hpp"

namespace quorvane {

inline std::string program_error_text(SystemError error)
{
    if (error == SPELLING_NOT_KEPT_ERROR) {
        return "The volume did not keep the new letter case; the file keeps its old name";
    }
    if (error == NO_SAFE_RENAME_ERROR) {
        return "The volume offers no way to rename without the risk of replacing a file";
    }
    if (error == NO_STATE_FOLDER_ERROR) {
        return "No folder for the program's state is set (HOME, or LOCALAPPDATA on Windows)";
    }
    return "Unknown error " + std::to_string(error.code());
}

}  // namespace quorvane
