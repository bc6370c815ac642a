// Undo of the last batch: the main window's Ctrl+Z and the file list's
// context menu rename the files of the last batch back, after checking that
// nothing changed since.

#include <QAction>
#include <QKeySequence>
#include <QListView>

#include "core/journal.hpp"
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
    const std::string folder = last_batch_.get().folder;
    _check_and_rename(texts, 0, &check_back, &rename_back, folder);
}

void App::recover_unfinished()
{
    const std::unique_ptr<RenameFileSystem> file_system = open_file_system();
    FoundRecords found = find_unfinished(record_folder(), *file_system);
    for (const UnreadableRecord& record : found.unreadable) {
        _tell(MessageKind::Error, messages::unreadable(record));
    }
    for (UnfinishedBatch& batch : found.unfinished) {
        const BatchOnDisk on_disk = read_back(batch.record, *file_system);
        const Dialogs::Answer answer = dialogs.ask_or_cancel(
            this, QString::fromStdString(messages::unfinished(
                      batch.record.announced, batch.record.folder, on_disk.renamed)));
        if (answer == Dialogs::Answer::Cancel) {
            batch.lock.close();
            continue;
        }
        if (answer == Dialogs::Answer::No) {
            keep_as_is(batch.record, on_disk, *file_system);
            forget(batch);
            continue;
        }
        // Taken back as an undo of it, without its question (asked just
        // now) and without a scan: nothing is listed at start.
        const BatchRenames back = take_back(batch.record, on_disk, *file_system);
        if (back.empty()) {
            _tell(MessageKind::Information, messages::restored(0));
        } else {
            const RenameTexts texts{
                [](const WorkProgress&) { return QString("Checking the files…"); },
                nullptr,
                "Renaming back…",
                &messages::undo_stopped,
                &messages::restored,
                false};
            const bool ended = _check_and_rename(
                texts, 0,
                [&back](const BatchRenames&, RenameFileSystem& fs, WorkProgress& progress) {
                    return check_back(back, fs, progress);
                },
                [](std::vector<Change> changes, BatchRenames last_batch, RenameFileSystem& fs) {
                    return RenamesEnd{apply_changes(changes, fs), std::move(last_batch)};
                },
                batch.record.folder);
            if (_closing()) {
                // Cut short as the program ends: the record stays, and the
                // next start asks again.
                return;
            }
            if (!ended) {
                // Stopped during its check, or not recorded: nothing was
                // taken back, and the next start asks again.
                continue;
            }
        }
        forget(batch);
    }
}

}  // namespace quorvane
