#pragma once

// The renames of a checked plan, in order, up to the first failure.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/errors.hpp"
#include "core/rename_plan.hpp"
#include "platform/file_identity.hpp"
#include "platform/file_system.hpp"
#include "platform/system_error.hpp"

namespace quorvane {

struct BatchResult {
    std::size_t done = 0;
    std::optional<Error> error;  // what stopped the batch
    // Whether the failed rename left its file at neither its old name nor
    // its new one, which the error says: the batch's record must stay, so
    // that the next start finds the file.
    bool left_astray = false;
    // The renamed files whose new name the volume keeps in another
    // spelling (spelled_otherwise()), which the report lists.
    std::vector<std::string> spelled_otherwise;
};

// Renames in order and stops at the first failure; renames before it stay.
// Where `files` is given, it receives, for each rename done, what the file
// is at its new name, read after the rename: the one lookup more per file
// that lets an undo tell the file from another one put there later. Where
// the file system can read beside its renames, a second thread reads them
// a few renames behind, so the renames do not wait for the reads.
BatchResult apply_changes(const std::vector<Change>& changes, RenameFileSystem& fs,
                          std::vector<FileIdentity>* files = nullptr);

// The error of a rename from `from` to `to` that the system refused with
// `error`, naming both paths.
Error rename_error(SystemError error, const std::string& from, const std::string& to);

}  // namespace quorvane
