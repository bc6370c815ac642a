#include "core/undo.hpp"

#include <algorithm>
#include <utility>

#include "core/apply_changes.hpp"
#include "core/check_plan.hpp"

namespace quorvane {

namespace {

// What the batch read of the file of batch.changes[i]; unknown where it has
// nothing for it, which keeps the undo on the safe side.
FileIdentity remembered(const BatchRenames& batch, std::size_t i)
{
    return i < batch.files.size() ? batch.files[i] : FileIdentity{};
}

// Whether `now` is the file that the batch read as `then` right after
// renaming it: nothing may differ. Equal file numbers alone would prove
// nothing, so size and modification time are compared as well.
bool still_the_file(const FileIdentity& then, const FileIdentity& now)
{
    return then.kind != FileIdentity::Kind::Unknown && now == then;
}

void add_listed(std::vector<Text>& listed, Text path)
{
    if (listed.size() < MAX_LISTED) {
        listed.push_back(std::move(path));
    }
}

}  // namespace

BatchRenames renames_done(std::vector<Change> changes, std::vector<FileIdentity> files,
                          const BatchResult& result)
{
    changes.resize(std::min(result.done, changes.size()));
    files.resize(changes.size());
    BatchRenames done;
    done.changes = std::move(changes);
    done.files = std::move(files);
    return done;
}

// One pass over the renames, last first, whose listing order the texts
// depend on; kept whole so that the order reads in one place.
UndoCheck check_undo(const BatchRenames& batch, RenameFileSystem& fs)
{
    // One lookup of each new name, last rename first, tells both whether
    // the file is still there and whether it is still the file.
    const std::size_t count = batch.changes.size();
    std::vector<const std::string*> new_names;
    new_names.reserve(count);
    for (auto rename = batch.changes.rbegin(); rename != batch.changes.rend(); ++rename) {
        new_names.push_back(&rename->to.native());
    }
    std::vector<FileIdentity> found = fs.identity_each(new_names, nullptr);
    // Where nothing could be read, the file is gone or the lookup failed,
    // which proves neither: those names are looked up once more, all in one
    // list, to tell which.
    std::vector<const std::string*> unread;
    for (std::size_t k = 0; k < count; ++k) {
        if (found[k].kind == FileIdentity::Kind::Unknown) {
            unread.push_back(new_names[k]);
        }
    }
    const std::vector<Lookup> looked_up = fs.exist_each(unread, nullptr);
    std::size_t next_looked_up = 0;

    // The way back is a plan of its own: each renamed file, last first, to
    // its old name. The batch's check decides whether an old name is free,
    // so a change of case alone on a volume that ignores case counts as
    // free here as it did there.
    UndoCheck check;
    std::vector<Text> changed;
    std::vector<Text> unchecked;
    RenamePlan back;
    back.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = count - 1 - k;
        const Change& rename = batch.changes[i];
        if (found[k].kind == FileIdentity::Kind::Unknown) {
            const Lookup& renamed = looked_up[next_looked_up++];
            if (renamed.failed()) {
                add_listed(unchecked, failed_lookup_line(rename.to.native(), renamed.error));
            } else if (renamed.found()) {
                add_listed(changed, decode_name(rename.to.native()));
            } else {
                add_listed(check.listed, decode_name(rename.to.native()));
            }
        } else if (!still_the_file(remembered(batch, i), found[k])) {
            add_listed(changed, decode_name(rename.to.native()));
        }
        back.push_back({rename.to, decode_name(rename.from.name())});
    }
    for (Text& path : changed) {
        add_listed(check.listed, std::move(path));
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
        // No rename back keeps its name, so the plan kept every one, in
        // the order of `found`.
        check.changes = std::move(plan_check.changes);
        check.files = std::move(found);
    }
    return check;
}

void drop_undone(BatchRenames& batch, std::size_t undone)
{
    const std::size_t left = batch.changes.size() - std::min(undone, batch.changes.size());
    batch.changes.resize(left);
    batch.files.resize(left);
}

}  // namespace quorvane
