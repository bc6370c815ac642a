#pragma once

// The kinds of error the engine's own work fails with, beside those of the
// layers below it (WORK_STOPPED, CANNOT_READ_FOLDER).

#include "base/result.hpp"
#include "base/work_progress.hpp"
#include "platform/system_error.hpp"

namespace quorvane {

// The folder to scan is not there or is no folder.
inline constexpr ErrorKind NOT_A_FOLDER{"not a folder"};
// A count setting (Prefix, Mid or Suffix chars) that is no number.
inline constexpr ErrorKind COUNT_NOT_A_NUMBER{"count not a number"};
// A list of rows that no longer matches the list it was made for.
inline constexpr ErrorKind LIST_OUT_OF_STEP{"list out of step"};
// A rename of a batch, an undo or a taking back that failed.
inline constexpr ErrorKind RENAME_FAILED{"rename failed"};
// A batch's record that cannot be read: cut short, damaged or of a format
// this program does not know.
inline constexpr ErrorKind RECORD_DAMAGED{"record damaged"};

}  // namespace quorvane
