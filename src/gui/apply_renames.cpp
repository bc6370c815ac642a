// APPLY RENAMES and the undo of the last batch: the window's side of the
// batch's sequence, which runs in the engine (run_batch). The window reads
// the selection and the settings, and shows the progress, the questions and
// the messages.

#include <QAction>
#include <QKeySequence>
#include <QListView>
#include <QScopeGuard>

#include "core/batch.hpp"
#include "core/messages.hpp"
#include "core/recovery.hpp"
#include "gui/app.hpp"

namespace quorvane {
namespace {

// A value lent to long work until the lender lets go of it.
struct LentWhile {
    explicit LentWhile(Lending& lending) : lent(lending.lend()) {}
    Lending::Lent lent;
};

}  // namespace

// The window as the engine's batches meet it.
class App::Host final : public BatchHost {
public:
    explicit Host(App& app) : app_(app) {}

    WorkEnd run(WorkProgress& progress, const ProgressLine& line,
                const std::function<void()>& work) override
    {
        return app_._long_work(progress, line, work);
    }
    bool ask(const std::string& question) override
    {
        return app_.dialogs.ask(&app_, QString::fromStdString(question));
    }
    Answer ask_or_cancel(const std::string& question) override
    {
        return app_.dialogs.ask_or_cancel(&app_, QString::fromStdString(question));
    }
    void tell(MessageKind kind, const std::string& text) override { app_._tell(kind, text); }
    std::optional<Error> rescan() override { return app_._scan(); }
    bool closing() const override { return app_._closing(); }
    WorkProgress::Pacer pacer() const override { return app_.pace_work; }
    void free_apart(std::function<void()> free) override
    {
        discard(app_._work_place(), std::move(free));
    }

private:
    App& app_;
};

void App::apply_renames()
{
    // The selection and the settings are read here; the work gets the rows
    // and the rule as values, and reads the list in place, lent to it for
    // the time of the batch.
    std::optional<NamingInput> input = _naming_input();
    if (!input) {
        return;
    }
    std::optional<LentWhile> lent;
    lent.emplace(files_lending_);
    std::string folder = scanned_folder_.value_or(std::string());
    BatchSteps steps = apply_steps(files, std::move(input->rows), std::move(input->rule), folder);
    steps.check_ended = [&lent] { lent.reset(); };
    _run_batch(steps, folder);
}

void App::_build_undo_action()
{
    // The action sits on the file list, which shows it as its context menu;
    // its shortcut works anywhere in this window. An entry or spin box with
    // the focus takes Ctrl+Z first and undoes the typing.
    auto* undo = new QAction("Undo Last Batch", listbox);
    undo->setShortcut(QKeySequence::Undo);
    undo->setShortcutContext(Qt::WindowShortcut);
    connect(undo, &QAction::triggered, this, [this] { undo_last_batch(); });
    listbox->addAction(undo);
    listbox->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void App::undo_last_batch()
{
    if (last_batch_.get().empty()) {
        _tell(MessageKind::Information, messages::NOTHING_TO_UNDO);
        return;
    }
    _run_batch(undo_steps(), last_batch_.get().folder);
}

void App::_run_batch(const BatchSteps& steps, const std::string& folder)
{
    const std::unique_ptr<RenameFileSystem> file_system = open_file_system();
    // The last batch is lent to the batch, and is the window's again once
    // it has ended, on every way out, a fault included.
    BatchRenames last_batch = last_batch_.take();
    auto give_back = qScopeGuard([this, &last_batch] { last_batch_.set(std::move(last_batch)); });
    Host host(*this);
    const BatchEnd end =
        run_batch(steps, host, BatchPlace{*file_system, record_folder(), folder}, last_batch);
    static_cast<void>(end);  // the batch has told the user how it ended
}

void App::recover_unfinished()
{
    const std::unique_ptr<RenameFileSystem> file_system = open_file_system();
    Host host(*this);
    quorvane::recover_unfinished(host, *file_system, record_folder());
}

void App::_tell(MessageKind kind, const std::string& text)
{
    dialogs.message(this, kind, QString::fromStdString(text));
}

}  // namespace quorvane
