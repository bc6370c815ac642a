#pragma once

// Where a rename that failed left its file, when that is neither its old
// name nor its new one: a change of case whose way back failed leaves the
// file under its temporary name, and a rename through a hard link whose
// old name could not be removed, nor its new one taken back, leaves it
// under both. The batch keeps its record then, for the next start to find
// the file, and its message says where the file is.

#include <optional>
#include <string>
#include <vector>

#include "core/rename_plan.hpp"
#include "platform/file_system.hpp"

namespace quorvane {

// Looks where the failed rename of `change` left its file: the sentence
// that says so, or nothing when the file is at its old name (or cannot be
// found at any name of the rename's own).
std::optional<std::string> where_left(const Change& change, RenameFileSystem& fs);

// The first `done` renames of `changes` whose new name the volume keeps in
// another spelling than the one asked for, looked for on volumes that keep
// names as UTF-16 (which may ignore case, or store every name in lower
// case) with one listing of each folder: the lines that say so, at most
// MAX_LISTED, or none.
std::vector<std::string> spelled_otherwise(const std::vector<Change>& changes, std::size_t done,
                                           RenameFileSystem& fs);

}  // namespace quorvane
