#pragma once

// Taking back the last batch: the renames it made, checked as a whole and
// carried out backwards with the same rename that never replaces.

#include <cstddef>
#include <string>
#include <vector>

#include "core/apply_changes.hpp"
#include "core/rename_plan.hpp"
#include "platform/file_system.hpp"
#include "platform/text.hpp"

namespace quorvane {

// The renames a batch made, in the order it made them, and what each
// renamed file was right after its rename. A batch that stopped keeps the
// renames done before the stop. Only renames done have an identity, so it
// is kept beside the changes rather than in each Change of a plan.
struct BatchRenames {
    std::vector<Change> changes;
    // files[i] for changes[i], read at its new name (apply_changes);
    // Kind::Unknown where that lookup failed.
    std::vector<FileIdentity> files;
    // The folder of the batch as its scan had it.
    std::string folder = std::string();

    bool empty() const { return changes.empty(); }
};

// The renames of `changes` that `result` says were done, with the
// identities `files` that the batch read of them.
BatchRenames renames_done(std::vector<Change> changes, std::vector<FileIdentity> files,
                          const BatchResult& result);

// What the check of an undo found.
struct UndoCheck {
    // Every renamed file is still at its new name and every old name is
    // free; `changes` then holds the renames back, last rename first.
    bool ready = false;
    std::vector<Change> changes;
    // files[i]: the file of changes[i] as the check read it.
    std::vector<FileIdentity> files;
    // Otherwise the first MAX_LISTED paths in the way, each kind in the
    // order of the renames back: first the new names where the file is
    // gone, then the new names where another file (or the file rewritten)
    // is found, then the old names that are taken.
    std::vector<Text> listed;
    // Whether a lookup failed, which proves neither: `listed` then holds
    // only the paths whose lookup failed, in the same order, each as
    // failed_lookup_line gives it.
    bool lookups_failed = false;
};

// Checks the renames back of `batch`. The entry at a new name is the
// renamed file when its kind, size, modification time and file number are
// all as the batch read them: a different number says it is another file,
// and the same number alone proves nothing (union and network volumes give
// one number to different files). A file whose identity the batch could not
// read is never taken for itself. An old name counts as free when nothing
// is there, or when what is there is the renamed file itself under a
// spelling that differs only in case (a file system that ignores case), as
// the batch's own check counts it. A lookup that fails, of a new name or
// of an old one, cancels the undo.
UndoCheck check_undo(const BatchRenames& batch, RenameFileSystem& fs);

// Drops from `batch` the renames that an undo which made `undone` renames
// back has taken back: the last ones. The earlier ones are left to undo.
void drop_undone(BatchRenames& batch, std::size_t undone);

}  // namespace quorvane
