#pragma once

// Taking back the last batch: the renames it made, checked as a whole and
// carried out backwards with the same rename that never replaces.

#include <cstddef>
#include <string>
#include <vector>

#include "core/rename_plan.hpp"
#include "platform/file_system.hpp"
#include "platform/text.hpp"

namespace quorvane {

// The renames a batch made, in the order it made them. A batch that stopped
// keeps the renames done before the stop.
using BatchRenames = std::vector<Change>;

// The renames of `changes` that `result` says were done.
BatchRenames renames_done(std::vector<Change> changes, const BatchResult& result);

// What the check of an undo found.
struct UndoCheck {
    // Every renamed file is still at its new name and every old name is
    // free; `changes` then holds the renames back, last rename first.
    bool ready = false;
    std::vector<Change> changes;
    // Otherwise the first MAX_LISTED paths in the way, each kind in the
    // order of the renames back: first the new names where the file is
    // gone, then the old names that are taken.
    std::vector<Text> listed;
    // Whether a lookup failed, which proves neither: `listed` then holds
    // only the paths whose lookup failed, in the same order, each as
    // failed_lookup_line gives it.
    bool lookups_failed = false;
};

// Checks the renames back of `batch`. An old name counts as free when
// nothing is there, or when what is there is the renamed file itself under
// a spelling that differs only in case (a file system that ignores case),
// as the batch's own check counts it. A lookup that fails, of a new name or
// of an old one, cancels the undo.
UndoCheck check_undo(const BatchRenames& batch, RenameFileSystem& fs);

// Drops from `batch` the renames that an undo which made `undone` renames
// back has taken back: the last ones. The earlier ones are left to undo.
void drop_undone(BatchRenames& batch, std::size_t undone);

namespace messages {
inline constexpr char NOTHING_TO_UNDO[] = "Nothing to undo.";
std::string undo_cancelled(const std::vector<Text>& paths);
std::string undo_cannot_check(const std::vector<Text>& lines);
std::string undo_confirm(std::size_t count);
std::string restored(std::size_t count);
std::string undo_stopped(std::size_t done, const Error& error);
}  // namespace messages

}  // namespace quorvane
