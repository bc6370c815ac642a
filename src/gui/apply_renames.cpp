// APPLY RENAMES: the plan for the current selection, checked as a whole,
// confirmed by the user, carried out in order, then the folder scanned again.

#include <atomic>

#include "core/long_work.hpp"
#include "core/rename_plan.hpp"
#include "core/working_list.hpp"
#include "gui/app.hpp"

namespace quorvane {

Result<RenamePlan> App::_plan(std::vector<FilePath> selected, WorkProgress* progress) const
{
    Result<NameRule> rule = _name_rule();
    if (!rule) {
        return rule.error();
    }
    return build_plan(std::move(selected), progress != nullptr
                                    ? counted_rule(std::move(rule).value(), *progress)
                                    : std::move(rule).value());
}

void App::apply_renames()
{
    const auto inform = [this](const std::string& text) {
        dialogs.message(this, MessageKind::Information, QString::fromStdString(text));
    };
    const auto report_error = [this](const std::string& text) {
        dialogs.message(this, MessageKind::Error, QString::fromStdString(text));
    };

    // The new names, then their check: one step per name, then one per
    // lookup on disk. Only the row numbers are taken here; the files and
    // their plan are made and freed on the work's thread.
    const Result<std::vector<std::size_t>> selection = _selected_rows();
    if (!selection) {
        report_error(selection.error().message);
        return;
    }
    const std::vector<std::size_t>& selected_rows = *selection;
    if (selected_rows.empty()) {
        inform(messages::NO_FILES);
        return;
    }
    const std::unique_ptr<RenameFileSystem> file_system = open_file_system();
    std::optional<Error> failed;
    PlanCheck check;
    {
        WorkProgress progress(pace_work);
        progress.start(selected_rows.size());
        std::atomic<bool> checking{false};
        const DescribeProgress naming = progress_line("Preparing the renames…");
        const DescribeProgress looking = progress_line("Checking the new names…");
        const WorkEnd end = _long_work(
            progress,
            [&](const WorkProgress& at) { return checking ? looking(at) : naming(at); },
            [&] {
                Result<RenamePlan> plan = _plan(_files_at(selected_rows), &progress);
                if (!plan) {
                    failed = plan.error();
                    return;
                }
                if (progress.stop_requested()) {
                    return;
                }
                progress.start(plan->size());
                checking = true;
                CountedFileSystem counted(*file_system, progress);
                check = check_plan(std::move(plan).value(), counted, &progress);
            });
        if (end != WorkEnd::Done) {
            discard(_work_place(), std::move(check));
            return;
        }
    }
    if (failed) {
        report_error(failed->message);
        return;
    }
    switch (check.verdict) {
    case PlanCheck::Verdict::InvalidNames:
        report_error(messages::invalid_names(check.listed));
        return;
    case PlanCheck::Verdict::CannotCheck:
        report_error(messages::cannot_check(check.listed));
        return;
    case PlanCheck::Verdict::Conflicts:
        report_error(messages::conflicts(check.listed));
        return;
    case PlanCheck::Verdict::NoChanges:
        inform(messages::NO_CHANGES);
        return;
    case PlanCheck::Verdict::Ready:
        break;
    }
    if (!dialogs.ask(this, QString::fromStdString(messages::confirm(check.changes.size())))) {
        discard(_work_place(), std::move(check));
        return;
    }

    WorkProgress progress(pace_work);
    progress.start(check.changes.size());
    CountedFileSystem counted(*file_system, progress);
    BatchResult batch;
    BatchRenames done;
    const WorkEnd end = _long_work(progress, progress_line("Renaming…"), [&] {
        std::vector<FileIdentity> files;
        batch = apply_changes(check.changes, counted, &files);
        done = renames_done(std::move(check.changes), std::move(files), batch);
    });
    if (batch.done > 0) {
        std::swap(last_batch_, done);
    }
    discard(_work_place(), std::move(done));
    if (end == WorkEnd::Closed) {
        return;
    }
    _report_renames(batch, counted, &messages::stopped, &messages::renamed);
}

void App::_report_renames(const BatchResult& renames, const CountedFileSystem& fs,
                          std::string (*stopped_text)(std::size_t done, const Error& error),
                          std::string (*done_text)(std::size_t count))
{
    if (renames.error) {
        // Like a failed batch, a stopped one is not scanned again.
        dialogs.message(this, MessageKind::Error,
                        QString::fromStdString(stopped_text(renames.done, batch_error(renames, fs))));
        return;
    }
    if (const std::optional<Error> rescan = _scan()) {
        if (rescan->code != Error::Code::Stopped) {
            dialogs.message(this, MessageKind::Error,
                            QString::fromStdString(stopped_text(renames.done, *rescan)));
            return;
        }
        if (_closing()) {
            return;
        }
    }
    dialogs.message(this, MessageKind::Information,
                    QString::fromStdString(done_text(renames.done)));
}

}  // namespace quorvane
