#include "core/batch.hpp"

#include <atomic>
#include <memory>
#include <utility>

#include "core/apply_changes.hpp"
#include "core/check_plan.hpp"
#include "core/journal.hpp"
#include "core/left_astray.hpp"
#include "core/messages.hpp"
#include "core/selection.hpp"

namespace quorvane {
namespace {

CheckedRenames refused(MessageKind kind, std::string text)
{
    return {{}, {}, Refusal{kind, std::move(text)}};
}

// What the check of a plan found, as the user is told it.
CheckedRenames checked_plan(PlanCheck found)
{
    switch (found.verdict) {
    case PlanCheck::Verdict::InvalidNames:
        return refused(MessageKind::Error, messages::invalid_names(found.listed));
    case PlanCheck::Verdict::CannotCheck:
        return refused(MessageKind::Error, messages::cannot_check(found.listed));
    case PlanCheck::Verdict::Conflicts:
        return refused(MessageKind::Error, messages::conflicts(found.listed));
    case PlanCheck::Verdict::NoChanges:
        return refused(MessageKind::Information, messages::NO_CHANGES);
    case PlanCheck::Verdict::Ready:
        break;
    }
    return {std::move(found.changes), {}, std::nullopt};
}

// The check of renames back, as an undo's: its lookups are counted, two
// per file, so the progress shows a busy bar.
CheckedRenames checked_back(const BatchRenames& batch, RenameFileSystem& fs, WorkProgress& progress)
{
    CountedFileSystem counted(fs, progress);
    UndoCheck found = check_undo(batch, counted);
    if (!found.ready) {
        return refused(MessageKind::Error, found.lookups_failed
                                               ? messages::undo_cannot_check(found.listed)
                                               : messages::undo_cancelled(found.listed));
    }
    return {std::move(found.changes), std::move(found.files), std::nullopt};
}

// The end of renames that have run: the failure that stopped them (no
// rescan then: the list shows the names as they were before the batch),
// else a rescan and the done text. Renames that the user stopped are
// followed by a rescan too, so that no renamed file is offered again under
// its old name. A rescan the user stopped keeps the old rows and still
// reports the renames.
BatchEnd report(const BatchSteps& steps, BatchHost& host, const BatchResult& renames,
                const CountedFileSystem& counted)
{
    if (renames.error) {
        const Error error = batch_error(renames, counted);
        if (error.kind == WORK_STOPPED && steps.rescan) {
            const std::optional<Error> rescan = host.rescan();
            if (rescan && rescan->kind == WORK_STOPPED && host.closing()) {
                return BatchEnd::Closed;
            }
        }
        host.tell(MessageKind::Error, steps.stopped(renames.done, error));
        return BatchEnd::Stopped;
    }
    if (steps.rescan) {
        if (const std::optional<Error> rescan = host.rescan()) {
            if (rescan->kind != WORK_STOPPED) {
                host.tell(MessageKind::Error, steps.stopped(renames.done, *rescan));
                return BatchEnd::Done;
            }
            if (host.closing()) {
                return BatchEnd::Closed;
            }
        }
    }
    if (!renames.spelled_otherwise.empty()) {
        host.tell(MessageKind::Error,
                  messages::renamed_otherwise(renames.done, renames.spelled_otherwise));
        return BatchEnd::Done;
    }
    host.tell(MessageKind::Information, steps.done(renames.done));
    return BatchEnd::Done;
}

// The stages of APPLY's check: it names the files first, one step each,
// then looks their new names up, one step per lookup, then reads what each
// file to rename is, for the batch's record.
enum CheckStage : int { Naming, Looking, Reading };

// The progress line of APPLY's check, which says which stage it is at.
ProgressLine apply_check_line(std::shared_ptr<std::atomic<int>> stage)
{
    return [stage, naming = progress_line(messages::PREPARING_RENAMES),
            checking = progress_line(messages::CHECKING_NAMES),
            reading = progress_line(messages::READING_FILES)](const WorkProgress& at) {
        switch (stage->load()) {
        case CheckStage::Naming:
            return naming(at);
        case CheckStage::Looking:
            return checking(at);
        default:
            return reading(at);
        }
    };
}

}  // namespace

// The one sequence, kept whole so that its order (check, ask, record,
// rename, report, forget) reads in one place.
BatchEnd run_batch(const BatchSteps& steps, BatchHost& host, const BatchPlace& place,
                   BatchRenames& last_batch)
{
    CheckedRenames checked;
    {
        WorkProgress progress(host.pacer());
        progress.start(steps.check_steps);
        const WorkEnd end = host.run(progress, steps.checking, [&] {
            checked = steps.check(last_batch, place.fs, progress);
        });
        if (steps.check_ended) {
            steps.check_ended();
        }
        if (end != WorkEnd::Done) {
            discard(host, std::move(checked));
            return end == WorkEnd::Closed ? BatchEnd::Closed : BatchEnd::NotRun;
        }
    }
    if (checked.refusal) {
        host.tell(checked.refusal->kind, checked.refusal->text);
        return BatchEnd::Refused;
    }
    if (steps.confirm != nullptr && !host.ask(steps.confirm(checked.changes.size()))) {
        discard(host, std::move(checked));
        return BatchEnd::NotRun;
    }

    WorkProgress progress(host.pacer());
    progress.start(checked.changes.size());
    CountedFileSystem counted(place.fs, progress);
    RenamesEnd renamed;
    BatchRecord record;
    SystemError unrecorded;
    // The changes and the lent batch move into the work, which frees what
    // it leaves of them on its own thread. The record is written there too:
    // a million entries take a while to write and flush.
    const WorkEnd end = host.run(
        progress, progress_line(steps.renaming),
        [&, changes = std::move(checked.changes), files = std::move(checked.files)]() mutable {
            unrecorded = record.write(place.state_folder, place.folder, changes, files,
                                      steps.direction, steps.takes_back);
            std::vector<FileIdentity>().swap(files);
            if (unrecorded) {
                renamed.last_batch = std::move(last_batch);
                return;
            }
            renamed = steps.rename(std::move(changes), std::move(last_batch), counted);
        });
    last_batch = std::move(renamed.last_batch);
    if (unrecorded) {
        if (end != WorkEnd::Closed) {
            host.tell(MessageKind::Error, messages::not_recorded(unrecorded));
        }
        return end == WorkEnd::Closed ? BatchEnd::Closed : BatchEnd::NotRun;
    }
    // Renames cut short as the program ends keep their record, so that the
    // next start asks about them as after a crash; so do renames that left
    // a file astray, so that the next start finds it.
    const bool ended =
        !(end == WorkEnd::Closed && renamed.result.error) && !renamed.result.left_astray;
    const BatchEnd reported =
        end == WorkEnd::Closed ? BatchEnd::Closed : report(steps, host, renamed.result, counted);
    if (ended) {
        if (const SystemError error = record.forget(); error && reported != BatchEnd::Closed) {
            host.tell(MessageKind::Error, messages::not_forgotten(record.path(), error));
        }
    }
    return reported;
}

BatchSteps apply_steps(const PathList& files, std::vector<std::size_t> rows, NameRule rule,
                       std::string folder)
{
    auto stage = std::make_shared<std::atomic<int>>(CheckStage::Naming);
    BatchSteps steps;
    steps.checking = apply_check_line(stage);
    steps.check_steps = rows.size();
    steps.check = [stage, &files, rows = std::move(rows), rule = std::move(rule)](
                      const BatchRenames&, RenameFileSystem& fs,
                      WorkProgress& progress) mutable -> CheckedRenames {
        // The files and their plan are made and freed on the work's thread.
        Result<RenamePlan> plan =
            build_plan(files_at(files, std::exchange(rows, {})), counted_rule(rule, progress));
        if (!plan) {
            return refused(MessageKind::Error, plan.error().message);
        }
        if (progress.stop_requested()) {
            return {};  // thrown away
        }
        progress.start(plan->size());
        *stage = CheckStage::Looking;
        CountedFileSystem counted(fs, progress);
        CheckedRenames checked =
            checked_plan(check_plan(std::move(plan).value(), counted, &progress));
        if (checked.refusal) {
            return checked;
        }
        std::vector<const std::string*> paths;
        paths.reserve(checked.changes.size());
        for (const Change& change : checked.changes) {
            paths.push_back(&change.from.native());
        }
        progress.start(paths.size());
        *stage = CheckStage::Reading;
        checked.files = counted.identity_each(paths, nullptr);
        return checked;
    };
    steps.confirm = &messages::confirm;
    steps.renaming = messages::RENAMING;
    // Each renamed file's identity is read right after its rename, for the
    // undo; a batch that renamed nothing leaves the last batch as it was.
    steps.rename = [folder = std::move(folder)](std::vector<Change> changes,
                                                BatchRenames last_batch, RenameFileSystem& fs) {
        std::vector<FileIdentity> identities;
        BatchResult result = apply_changes(changes, fs, &identities);
        result.spelled_otherwise = spelled_otherwise(changes, result.done, fs);
        if (result.done == 0) {
            return RenamesEnd{result, std::move(last_batch)};
        }
        BatchRenames done = renames_done(std::move(changes), std::move(identities), result);
        done.folder = folder;
        return RenamesEnd{result, std::move(done)};
    };
    steps.stopped = &messages::stopped;
    steps.done = &messages::renamed;
    return steps;
}

BatchSteps undo_steps()
{
    BatchSteps steps;
    steps.checking = [](const WorkProgress&) { return std::string(messages::CHECKING_FILES); };
    steps.check = &checked_back;
    steps.confirm = &messages::undo_confirm;
    steps.renaming = messages::RENAMING_BACK;
    // Renames taken back are done with; the earlier ones of the batch can
    // still be taken back after a stop.
    steps.rename = [](std::vector<Change> changes, BatchRenames last_batch, RenameFileSystem& fs) {
        const BatchResult result = apply_changes(changes, fs);
        drop_undone(last_batch, result.done);
        return RenamesEnd{result, std::move(last_batch)};
    };
    steps.stopped = &messages::undo_stopped;
    steps.done = &messages::restored;
    steps.direction = Direction::Back;
    return steps;
}

BatchSteps take_back_steps(BatchRenames back, std::string record_name)
{
    BatchSteps steps = undo_steps();
    steps.takes_back = std::move(record_name);
    steps.check = [back = std::move(back)](const BatchRenames&, RenameFileSystem& fs,
                                           WorkProgress& progress) {
        return checked_back(back, fs, progress);
    };
    steps.confirm = nullptr;
    // The last batch of this run is not the one taken back, and stays.
    steps.rename = [](std::vector<Change> changes, BatchRenames last_batch, RenameFileSystem& fs) {
        return RenamesEnd{apply_changes(changes, fs), std::move(last_batch)};
    };
    // Nothing is listed at start, so nothing is scanned after it.
    steps.rescan = false;
    return steps;
}

}  // namespace quorvane
