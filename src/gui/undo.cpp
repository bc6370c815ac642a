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

namespace {

// The check of an undo, on the work's thread. Its lookups are counted; a
// busy bar, as there are two per file.
App::CheckedRenames check_back(const BatchRenames& last_batch, RenameFileSystem& fs,
                               WorkProgress& progress)
{
    CountedFileSystem counted(fs, progress);
    UndoCheck found = check_undo(last_batch, counted);
    if (!found.ready) {
        return {{},
                App::Refusal{App::MessageKind::Error,
                             found.lookups_failed ? messages::undo_cannot_check(found.listed)
                                                  : messages::undo_cancelled(found.listed)}};
    }
    return {std::move(found.changes), std::nullopt};
}

// The renames back, on the work's thread. Renames taken back are done
// with; the earlier ones of the batch can still be taken back after a stop.
App::RenamesEnd rename_back(std::vector<Change> changes, BatchRenames last_batch,
                            RenameFileSystem& fs)
{
    const BatchResult result = apply_changes(changes, fs);
    drop_undone(last_batch, result.done);
    return {result, std::move(last_batch)};
}

}  // namespace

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
    const RenameTexts texts{[](const WorkProgress&) { return QString("Checking the files…"); },
                            &messages::undo_confirm, "Renaming back…", &messages::undo_stopped,
                            &messages::restored};
    _check_and_rename(texts, 0, &check_back, &rename_back);
}

}  // namespace quorvane
