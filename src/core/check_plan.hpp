#pragma once

// The check of a whole plan before its first rename: every new name valid
// and within what its folder takes, no two the same, none taken on disk.

#include <cstddef>
#include <vector>

#include "base/work_progress.hpp"
#include "core/rename_plan.hpp"
#include "platform/file_system.hpp"
#include "platform/system_error.hpp"
#include "platform/text.hpp"

namespace quorvane {

struct PlanCheck {
    enum class Verdict {
        InvalidNames,  // some new name cannot be a file name
        CannotCheck,   // the lookup of some destination failed
        Conflicts,     // some destination is taken
        NoChanges,     // every entry keeps its name
        Ready,
    };
    Verdict verdict = Verdict::Ready;
    // InvalidNames: the preview rows of the first offending entries;
    // CannotCheck: the first destinations whose lookup failed, each as
    // failed_lookup_line gives it; Conflicts: the path texts of the first
    // conflicting destinations. At most MAX_LISTED of them, in plan order.
    std::vector<Text> listed;
    // Ready: the entries whose name changes, as renames in plan order.
    std::vector<Change> changes;
};
inline constexpr std::size_t MAX_LISTED = 10;

// A path whose lookup failed with the system's error `error`, for a list
// in a message: the path text, ": " and the system's reason.
Text failed_lookup_line(const std::string& path, SystemError error);

// Checks the whole plan. A new name is invalid when it cannot be a file name
// or is longer than its folder takes. A destination conflicts when an
// earlier entry of the plan already has it (also an entry that keeps its
// name; in a folder that ignores case, also under another spelling), or
// when something other than the file itself exists there. So no rename can
// land on a name that another file of the batch still holds: swaps and
// chains are refused, not ordered. A destination whose lookup fails (for
// any reason but "no such entry") may be taken, so it cancels the plan too,
// ahead of the conflicts.
//
// What exists at a destination is the file itself only when the folder's
// entries prove it: the two names are equal ignoring case, the destination's
// exact spelling is not among the entries, and the one entry equal to it
// ignoring case is the file. Matching device and inode numbers prove
// nothing (union and network volumes report one pair for different files).
//
// The plan is taken over: the files of its entries move into the changes.
//
// `progress`, where given, counts one step for each entry that needs no
// lookup on disk; with the lookups that `fs` counts, the steps come to the
// number of entries when the check is done.
PlanCheck check_plan(RenamePlan plan, RenameFileSystem& fs, WorkProgress* progress = nullptr);

}  // namespace quorvane
