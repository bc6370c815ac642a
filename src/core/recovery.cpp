#include "core/recovery.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/journal.hpp"

namespace quorvane {
namespace {

// The line of the progress while nothing is counted yet.
ProgressLine fixed_line(std::string text)
{
    return [text = std::move(text)](const WorkProgress&) { return text; };
}

// How dealing with one batch ended.
enum class Dealt {
    Done,     // taken back or kept: its record can go
    Left,     // left for the next start, its record kept
    Stopped,  // the user stopped the work: this and every later batch wait
    Closed,   // the program is ending
};

Dealt of(WorkEnd end) { return end == WorkEnd::Closed ? Dealt::Closed : Dealt::Stopped; }

Dealt keep(BatchHost& host, RenameFileSystem& fs, const UnfinishedBatch& batch,
           const BatchOnDisk& on_disk)
{
    std::optional<Error> failed;
    WorkProgress progress(host.pacer());
    const WorkEnd end = host.run(progress, fixed_line("Keeping the files as they are…"),
                                 [&] { failed = keep_as_is(batch.record, on_disk, fs); });
    if (end == WorkEnd::Closed) {
        return Dealt::Closed;
    }
    if (failed) {
        host.tell(MessageKind::Error, messages::not_kept(batch.record.folder, *failed));
        return Dealt::Left;
    }
    return Dealt::Done;
}

// Taken back as an undo of it, without its question (asked just now) and
// without a scan: nothing is listed at start. A batch that was itself
// taking another back is finished instead: its files go on to their old
// names.
Dealt take_back(BatchHost& host, RenameFileSystem& fs, const std::string& state_folder,
                const UnfinishedBatch& batch, const BatchOnDisk& on_disk)
{
    BatchRenames back;
    std::size_t back_already = 0;  // files that were under both names
    {
        WorkProgress progress(host.pacer());
        const WorkEnd end = host.run(progress, fixed_line("Checking the files…"), [&] {
            back = take_back(batch.record, on_disk, fs, &back_already);
        });
        if (end != WorkEnd::Done) {
            return of(end);
        }
    }
    if (back.empty()) {
        host.tell(MessageKind::Information, messages::restored(back_already));
        return Dealt::Done;
    }
    BatchRenames unchanged;  // the last batch of this run, which has none yet
    const BatchPlace place{fs, state_folder, batch.record.folder};
    BatchSteps steps = take_back_steps(std::move(back));
    const BatchEnd end = run_batch(steps, host, place, unchanged);
    discard(host, std::move(steps));
    switch (end) {
    case BatchEnd::Done:
        return Dealt::Done;
    case BatchEnd::Closed:
        return Dealt::Closed;
    case BatchEnd::Refused:
    case BatchEnd::NotRun:
    case BatchEnd::Stopped:
        // Files still at their new names (or some taken back): the next
        // start reads the disk again and asks about what is left.
        break;
    }
    return Dealt::Left;
}

Dealt deal_with(BatchHost& host, RenameFileSystem& fs, const std::string& state_folder,
                const UnfinishedBatch& batch)
{
    BatchOnDisk on_disk;
    {
        WorkProgress progress(host.pacer());
        progress.start(batch.record.changes.size());
        const WorkEnd end =
            host.run(progress, progress_line("Looking for the files of an unfinished batch…"),
                     [&] { on_disk = read_back(batch.record, fs, &progress); });
        if (end != WorkEnd::Done) {
            return of(end);
        }
    }
    const JournalRecord& record = batch.record;
    if (record.direction == Direction::Back && on_disk.renamed == record.changes.size() &&
        on_disk.placeholder.empty() &&
        std::find(on_disk.states.begin(), on_disk.states.end(), EntryState::BothNames) ==
            on_disk.states.end()) {
        return Dealt::Done;  // every file is back: nothing is left to ask about
    }
    const std::string question =
        record.direction == Direction::Back
            ? messages::unfinished_taking_back(record.announced, record.folder, on_disk.renamed)
            : messages::unfinished(record.announced, record.folder, on_disk.renamed);
    switch (host.ask_or_cancel(question)) {
    case Answer::Cancel:
        return Dealt::Left;
    case Answer::No:
        return keep(host, fs, batch, on_disk);
    case Answer::Yes:
        break;
    }
    return take_back(host, fs, state_folder, batch, on_disk);
}

// Tells of the records that could not be read, and deals with each batch
// in turn until one is stopped.
void deal_with_each(BatchHost& host, RenameFileSystem& fs, const std::string& state_folder,
                    FoundRecords& found)
{
    for (const UnreadableRecord& record : found.unreadable) {
        host.tell(MessageKind::Error, messages::unreadable(record));
    }
    for (UnfinishedBatch& batch : found.unfinished) {
        switch (deal_with(host, fs, state_folder, batch)) {
        case Dealt::Done:
            if (const SystemError error = forget(batch)) {
                host.tell(MessageKind::Error, messages::not_forgotten(batch.path, error));
            }
            break;
        case Dealt::Left:
            batch.lock.close();
            break;
        case Dealt::Stopped:
        case Dealt::Closed:
            return;  // this batch and the later ones keep their records
        }
    }
}

}  // namespace

void recover_unfinished(BatchHost& host, RenameFileSystem& fs, const std::string& state_folder)
{
    FoundRecords found;
    WorkProgress progress(host.pacer());
    const WorkEnd end = host.run(progress, fixed_line("Looking for unfinished batches…"),
                                 [&] { found = find_unfinished(state_folder, fs); });
    if (end == WorkEnd::Done) {
        deal_with_each(host, fs, state_folder, found);
    }
    // The records of batches not dealt with stay for the next start; their
    // locks go with them, and a million entries are freed apart.
    discard(host, std::move(found));
}

}  // namespace quorvane
