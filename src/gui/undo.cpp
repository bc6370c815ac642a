// Undo of the last batch: the main window's Ctrl+Z and the file list's
// context menu rename the files of the last batch back, after checking that
// nothing changed since.

#include <QAction>
#include <QKeySequence>
#include <QListView>

#include "core/long_work.hpp"
#include "core/undo.hpp"
#include "gui/app.hpp"

namespace quorvane {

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
    const auto inform = [this](const std::string& text) {
        dialogs.message(this, MessageKind::Information, QString::fromStdString(text));
    };
    const auto report_error = [this](const std::string& text) {
        dialogs.message(this, MessageKind::Error, QString::fromStdString(text));
    };

    if (last_batch_.empty()) {
        inform(messages::NOTHING_TO_UNDO);
        return;
    }
    const std::unique_ptr<RenameFileSystem> file_system = open_file_system();
    UndoCheck check;
    {
        // Its lookups are counted; a busy bar, as there are two per file.
        WorkProgress progress(pace_work);
        CountedFileSystem counted(*file_system, progress);
        const WorkEnd end =
            _long_work(progress, [](const WorkProgress&) { return QString("Checking the files…"); },
                       [&] { check = check_undo(last_batch_, counted); });
        if (end != WorkEnd::Done) {
            discard(_work_place(), std::move(check));
            return;
        }
    }
    if (!check.ready) {
        report_error(check.lookups_failed ? messages::undo_cannot_check(check.listed)
                                          : messages::undo_cancelled(check.listed));
        return;
    }
    if (!dialogs.ask(this, QString::fromStdString(messages::undo_confirm(check.changes.size())))) {
        discard(_work_place(), std::move(check));
        return;
    }

    WorkProgress progress(pace_work);
    progress.start(check.changes.size());
    CountedFileSystem counted(*file_system, progress);
    BatchResult undone;
    const WorkEnd end = _long_work(progress, progress_line("Renaming back…"), [&] {
        undone = apply_changes(check.changes, counted);
        // Renames taken back are done with; the earlier ones of the batch
        // can still be taken back after a stop.
        drop_undone(last_batch_, undone.done);
    });
    discard(_work_place(), std::move(check));
    if (end == WorkEnd::Closed) {
        return;
    }
    _report_renames(undone, counted, &messages::undo_stopped, &messages::restored);
}

}  // namespace quorvane
