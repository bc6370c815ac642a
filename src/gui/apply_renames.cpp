// APPLY RENAMES: the plan for the current selection, checked as a whole,
// confirmed by the user, carried out in order, then the folder scanned
// again; and those steps as an undo shares them.

#include <QScopeGuard>

#include <atomic>

#include "core/journal.hpp"
#include "core/long_work.hpp"
#include "core/rename_plan.hpp"
#include "core/working_list.hpp"
#include "gui/app.hpp"

namespace quorvane {
namespace {

using Kind = App::MessageKind;

// What the check of a batch found, as the window tells it.
App::CheckedRenames checked_batch(PlanCheck found)
{
    const auto refuse = [](Kind kind, std::string text) {
        return App::CheckedRenames{{}, App::Refusal{kind, std::move(text)}};
    };
    switch (found.verdict) {
    case PlanCheck::Verdict::InvalidNames:
        return refuse(Kind::Error, messages::invalid_names(found.listed));
    case PlanCheck::Verdict::CannotCheck:
        return refuse(Kind::Error, messages::cannot_check(found.listed));
    case PlanCheck::Verdict::Conflicts:
        return refuse(Kind::Error, messages::conflicts(found.listed));
    case PlanCheck::Verdict::NoChanges:
        return refuse(Kind::Information, messages::NO_CHANGES);
    case PlanCheck::Verdict::Ready:
        break;
    }
    return {std::move(found.changes), std::nullopt};
}

// The check of a batch, on the work's thread: the new names of the files
// of `files` at `rows` under `rule`, one step each, then their check, one
// step per lookup on disk, `looking` from then on. The files and their plan
// are made and freed here.
App::CheckedRenames check_batch(const PathList& files, std::vector<std::size_t> rows,
                                const NameRule& rule, RenameFileSystem& fs, WorkProgress& progress,
                                std::atomic<bool>& looking)
{
    Result<RenamePlan> plan =
        build_plan(files_at(files, std::exchange(rows, {})), counted_rule(rule, progress));
    if (!plan) {
        return {{}, App::Refusal{Kind::Error, plan.error().message}};
    }
    if (progress.stop_requested()) {
        return {};  // thrown away
    }
    progress.start(plan->size());
    looking = true;
    CountedFileSystem counted(fs, progress);
    return checked_batch(check_plan(std::move(plan).value(), counted, &progress));
}

// The renames of a batch, on the work's thread. Each renamed file's
// identity is read right after its rename, for the undo; a batch that
// renamed nothing leaves the last batch as it was.
App::RenamesEnd rename_batch(std::vector<Change> changes, BatchRenames last_batch,
                             RenameFileSystem& fs, const std::string& folder)
{
    std::vector<FileIdentity> identities;
    const BatchResult result = apply_changes(changes, fs, &identities);
    if (result.done == 0) {
        return {result, std::move(last_batch)};
    }
    BatchRenames done = renames_done(std::move(changes), std::move(identities), result);
    done.folder = folder;
    return {result, std::move(done)};
}

}  // namespace

void App::apply_renames()
{
    // The selection and the settings are read here; the work gets the rows
    // and the rule as values, and reads the list in place (NamingInput).
    std::optional<NamingInput> input = _naming_input();
    if (!input) {
        return;
    }
    const std::size_t names = input->rows.size();
    const std::string folder = scanned_folder_.value_or(std::string());
    std::atomic<bool> looking{false};
    const DescribeProgress naming = progress_line("Preparing the renames…");
    const DescribeProgress checking = progress_line("Checking the new names…");
    const RenameTexts texts{[&looking, naming, checking](const WorkProgress& at) {
                                return looking ? checking(at) : naming(at);
                            },
                            &messages::confirm, "Renaming…", &messages::stopped,
                            &messages::renamed};
    _check_and_rename(
        texts, names,
        [&looking, &list = std::as_const(files), input = std::move(*input)](
            const BatchRenames&, RenameFileSystem& fs, WorkProgress& progress) mutable {
            return check_batch(list, std::move(input.rows), input.rule, fs, progress, looking);
        },
        [&folder](std::vector<Change> changes, BatchRenames last_batch, RenameFileSystem& fs) {
            return rename_batch(std::move(changes), std::move(last_batch), fs, folder);
        },
        folder);
}

bool App::_check_and_rename(const RenameTexts& texts, std::uint64_t check_steps,
                            const CheckWork& check, const RenameWork& rename,
                            const std::string& folder)
{
    const std::unique_ptr<RenameFileSystem> file_system = open_file_system();
    // The last batch is lent to the work, and is the window's again once the
    // work is done with it, on every way out, a fault included.
    BatchRenames last_batch = last_batch_.take();
    auto give_back = qScopeGuard([this, &last_batch] { last_batch_.set(std::move(last_batch)); });
    CheckedRenames checked;
    {
        WorkProgress progress(pace_work);
        progress.start(check_steps);
        // A batch's check reads `files` in place; the renames only the
        // changes it made.
        const Lending::Lent lent = files_lending_.lend();
        const WorkEnd end = _long_work(progress, texts.checking,
                                       [&checked, &check, &last_batch, &file_system, &progress] {
                                           checked = check(last_batch, *file_system, progress);
                                       });
        if (end != WorkEnd::Done) {
            discard(_work_place(), std::move(checked));
            return false;
        }
    }
    if (checked.refusal) {
        _tell(checked.refusal->kind, checked.refusal->text);
        return true;
    }
    if (texts.confirm != nullptr &&
        !dialogs.ask(this, QString::fromStdString(texts.confirm(checked.changes.size())))) {
        discard(_work_place(), std::move(checked));
        return false;
    }

    WorkProgress progress(pace_work);
    progress.start(checked.changes.size());
    CountedFileSystem counted(*file_system, progress);
    RenamesEnd renamed;
    SystemError unrecorded;
    // The changes and the lent batch move into the work, which frees what
    // it leaves of them on its own thread. The record is written there too:
    // a million entries take a while to write and flush.
    const WorkEnd end =
        _long_work(progress, progress_line(texts.renaming),
                   [&renamed, &unrecorded, &rename, &counted, &last_batch, &folder,
                    state = record_folder(), changes = std::move(checked.changes)]() mutable {
                       unrecorded = run_recorded(state, folder, changes, [&] {
                           renamed = rename(std::move(changes), std::move(last_batch), counted);
                       });
                       if (unrecorded) {
                           renamed.last_batch = std::move(last_batch);
                       }
                   });
    give_back.dismiss();
    last_batch_.set(std::move(renamed.last_batch));
    if (unrecorded) {
        if (end != WorkEnd::Closed) {
            _tell(MessageKind::Error, messages::not_recorded(unrecorded));
        }
        return false;
    }
    if (end != WorkEnd::Closed) {
        _report_renames(renamed.result, counted, texts);
    }
    return true;
}

void App::_report_renames(const BatchResult& renames, const CountedFileSystem& fs,
                          const RenameTexts& texts)
{
    if (renames.error) {
        // Like a failed batch, a stopped one is not scanned again.
        _tell(MessageKind::Error, texts.stopped(renames.done, batch_error(renames, fs)));
        return;
    }
    if (!texts.rescan) {
        _tell(MessageKind::Information, texts.done(renames.done));
        return;
    }
    if (const std::optional<Error> rescan = _scan()) {
        if (rescan->code != Error::Code::Stopped) {
            _tell(MessageKind::Error, texts.stopped(renames.done, *rescan));
            return;
        }
        if (_closing()) {
            return;
        }
    }
    _tell(MessageKind::Information, texts.done(renames.done));
}

void App::_tell(MessageKind kind, const std::string& text)
{
    dialogs.message(this, kind, QString::fromStdString(text));
}

}  // namespace quorvane
