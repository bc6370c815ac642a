#include "core/undo.hpp"

#include <algorithm>
#include <utility>

namespace quorvane {

BatchRenames renames_done(std::vector<Change> changes, const BatchResult& result)
{
    changes.resize(std::min(result.done, changes.size()));
    return changes;
}

UndoCheck check_undo(const BatchRenames& batch, RenameFileSystem& fs)
{
    UndoCheck check;
    // The way back is a plan of its own: each renamed file, last first, to
    // its old name. The batch's check decides whether an old name is free,
    // so a change of case alone on a volume that ignores case counts as
    // free here as it did there.
    RenamePlan back;
    back.reserve(batch.size());
    for (auto rename = batch.rbegin(); rename != batch.rend(); ++rename) {
        if (!fs.exists(rename->to.native()) && check.listed.size() < MAX_LISTED) {
            check.listed.push_back(decode_name(rename->to.native()));
        }
        back.push_back({rename->to, decode_name(rename->from.name())});
    }
    const bool files_in_place = check.listed.empty();
    PlanCheck plan_check = check_plan(std::move(back), fs);
    for (Text& path : plan_check.listed) {
        if (check.listed.size() < MAX_LISTED) {
            check.listed.push_back(std::move(path));
        }
    }
    check.ready = files_in_place && plan_check.verdict == PlanCheck::Verdict::Ready;
    if (check.ready) {
        check.changes = std::move(plan_check.changes);
    }
    return check;
}

void drop_undone(BatchRenames& batch, std::size_t undone)
{
    batch.resize(batch.size() - std::min(undone, batch.size()));
}

namespace messages {

std::string undo_cancelled(const std::vector<Text>& paths)
{
    std::string text = "Undo cancelled: files changed since the batch.\n";
    for (const Text& path : paths) {
        text += "\n";
        text += to_display_utf8(path);
    }
    return text;
}

std::string undo_confirm(std::size_t count)
{
    return "Undo the last batch: rename " + std::to_string(count) + " file(s) back?";
}

std::string restored(std::size_t count) { return "Restored " + std::to_string(count) + " file(s)."; }

std::string undo_stopped(std::size_t done, const Error& error)
{
    return "Undo stopped after " + std::to_string(done) + " file(s).\n\n" + error.message;
}

}  // namespace messages

}  // namespace quorvane
