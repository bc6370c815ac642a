// APPLY RENAMES: the plan for the current selection, checked as a whole,
// confirmed by the user, carried out in order, then the folder scanned again.

#include "core/rename_plan.hpp"
#include "gui/app.hpp"

namespace quorvane {

Result<RenamePlan> App::_plan(const std::vector<FilePath>& selected) const
{
    const Result<NameRule> rule = _name_rule();
    if (!rule) {
        return rule.error();
    }
    return build_plan(selected, *rule);
}

void App::apply_renames()
{
    const auto inform = [this](const std::string& text) {
        dialogs.message(this, MessageKind::Information, QString::fromStdString(text));
    };
    const auto report_error = [this](const std::string& text) {
        dialogs.message(this, MessageKind::Error, QString::fromStdString(text));
    };

    const Result<std::vector<FilePath>> selection = _selected_files();
    if (!selection) {
        report_error(selection.error().message);
        return;
    }
    const std::vector<FilePath>& selected = *selection;
    if (selected.empty()) {
        inform(messages::NO_FILES);
        return;
    }
    const Result<RenamePlan> plan = _plan(selected);
    if (!plan) {
        report_error(plan.error().message);
        return;
    }
    const std::unique_ptr<RenameFileSystem> file_system = open_file_system();
    const PlanCheck check = check_plan(*plan, *file_system);
    switch (check.verdict) {
    case PlanCheck::Verdict::InvalidNames:
        report_error(messages::invalid_names(check.listed));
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
        return;
    }

    const BatchResult batch = apply_changes(check.changes, *file_system);
    if (batch.error) {
        report_error(messages::stopped(batch.done, *batch.error));
        return;
    }
    if (const std::optional<Error> failed = _scan()) {
        report_error(messages::stopped(batch.done, *failed));
        return;
    }
    inform(messages::renamed(batch.done));
}

}  // namespace quorvane
