#include "core/undo.hpp"

#include <algorithm>
#include <utility>

namespace quorvane {

BatchRenames renames_done(std::vector<Change> changes, const BatchResult& result)
{
    changes.resize(std::min(result.done, changes.size()));
    return changes;
}

namespace {

void add_listed(std::vector<Text>& listed, Text line)
{
    if (listed.size() < MAX_LISTED) {
        listed.push_back(std::move(line));
    }
}

}  // namespace

UndoCheck check_undo(const BatchRenames& batch, RenameFileSystem& fs)
{
    UndoCheck check;
    // The way back is a plan of its own: each renamed file, last first, to
    // its old name. The batch's check decides whether an old name is free,
    // so a change of case alone on a volume that ignores case counts as
    // free here as it did there.
    RenamePlan back;
    back.reserve(batch.size());
    std::vector<Text> unchecked;
    for (auto rename = batch.rbegin(); rename != batch.rend(); ++rename) {
        const Lookup renamed = fs.exists(rename->to.native());
        if (renamed.failed()) {
            add_listed(unchecked, failed_lookup_line(rename->to.native(), renamed.error));
        } else if (!renamed.found()) {
            add_listed(check.listed, decode_name(rename->to.native()));
        }
        back.push_back({rename->to, decode_name(rename->from.name())});
    }
    const bool files_in_place = check.listed.empty();
    PlanCheck plan_check = check_plan(std::move(back), fs);
    std::vector<Text>& listed =
        plan_check.verdict == PlanCheck::Verdict::CannotCheck ? unchecked : check.listed;
    for (Text& line : plan_check.listed) {
        add_listed(listed, std::move(line));
    }
    if (!unchecked.empty()) {
        check.lookups_failed = true;
        check.listed = std::move(unchecked);
        return check;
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

namespace {

std::string heading_and_lines(const char* heading, const std::vector<Text>& lines)
{
    std::string text = heading;
    text += "\n";
    for (const Text& line : lines) {
        text += "\n";
        text += to_display_utf8(line);
    }
    return text;
}

}  // namespace

std::string undo_cancelled(const std::vector<Text>& paths)
{
    return heading_and_lines("Undo cancelled: files changed since the batch.", paths);
}

std::string undo_cannot_check(const std::vector<Text>& lines)
{
    return heading_and_lines("Undo cancelled: cannot check the names.", lines);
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
