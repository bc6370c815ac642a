#include "core/recovery.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/journal.hpp"
#include "core/messages.hpp"
#include "core/unfinished_batch.hpp"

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
    const WorkEnd end = host.run(progress, fixed_line(messages::KEEPING_AS_IS),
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
        const WorkEnd end = host.run(progress, fixed_line(messages::CHECKING_FILES), [&] {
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
    BatchSteps steps = take_back_steps(std::move(back), std::string(batch.record_name()));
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

// Reads back where the files of each of `batches` are, as one piece of
// long work; on_disk[i] for batches[i].
Dealt read_back_each(BatchHost& host, RenameFileSystem& fs,
                     std::span<const UnfinishedBatch* const> batches,
                     std::vector<BatchOnDisk>& on_disk)
{
    WorkProgress progress(host.pacer());
    std::uint64_t entries = 0;
    for (const UnfinishedBatch* batch : batches) {
        entries += batch->record.changes.size();
    }
    progress.start(entries);
    on_disk.assign(batches.size(), BatchOnDisk());
    const WorkEnd end = host.run(progress, progress_line(messages::LOOKING_FOR_FILES), [&] {
        for (std::size_t i = 0; i < batches.size() && !progress.stop_requested(); ++i) {
            on_disk[i] = read_back(batches[i]->record, fs, &progress);
        }
    });
    return end == WorkEnd::Done ? Dealt::Done : of(end);
}

// Whether a rename was in progress in the batch: a file under a temporary
// name or under both names, or a placeholder or an empty file in its way.
bool in_flight(const BatchOnDisk& on_disk)
{
    return !on_disk.placeholder.empty() || !on_disk.empty_left.empty() ||
           !on_disk.temporaries.empty() ||
           std::find(on_disk.states.begin(), on_disk.states.end(), EntryState::BothNames) !=
               on_disk.states.end();
}

// The question about `batch`: on_disk[0] tells where its files are, and
// the rest where those of the records of its taking back at earlier starts
// are.
std::string question_about(const UnfinishedBatch& batch, std::span<const BatchOnDisk> on_disk)
{
    const JournalRecord& record = batch.record;
    if (record.direction == Direction::Back) {
        return messages::unfinished_taking_back(record.announced, record.folder,
                                                on_disk[0].renamed);
    }
    if (on_disk.size() == 1) {
        return messages::unfinished(record.announced, record.folder, on_disk[0].renamed);
    }
    // The first taking back named every file the batch had renamed; a
    // later one, those still away. So the files back are the most that any
    // of them finds back.
    std::size_t back = 0;
    for (const BatchOnDisk& taking_back : on_disk.subspan(1)) {
        back = std::max(back, taking_back.renamed);
    }
    return messages::unfinished_taking_back(record.announced, record.folder, back);
}

// Ends the renames in progress of the takings back read[1], read[2]...
// where they were going, then reads back the batch read[0] again into
// on_disk[0]. Empty files found in their way are added to `empties`.
Dealt finish_in_flight(BatchHost& host, RenameFileSystem& fs,
                       std::span<const UnfinishedBatch* const> read,
                       std::vector<BatchOnDisk>& on_disk, std::vector<std::string>& empties)
{
    std::optional<Error> failed;
    WorkProgress progress(host.pacer());
    const WorkEnd end = host.run(progress, fixed_line(messages::CHECKING_FILES), [&] {
        // Each is read again first: the takings back share their entries,
        // and what one finishes the next must not find.
        for (std::size_t i = 1; i < read.size() && !failed; ++i) {
            const BatchOnDisk now = read_back(read[i]->record, fs);
            if (in_flight(now)) {
                failed = keep_as_is(read[i]->record, now, fs);
            }
            empties.insert(empties.end(), now.empty_left.begin(), now.empty_left.end());
        }
    });
    if (end != WorkEnd::Done) {
        return of(end);
    }
    if (failed) {
        host.tell(MessageKind::Error, messages::not_kept(read[0]->record.folder, *failed));
        return Dealt::Left;
    }
    std::vector<BatchOnDisk> now;
    if (const Dealt again = read_back_each(host, fs, read.first(1), now); again != Dealt::Done) {
        return again;
    }
    on_disk[0] = std::move(now[0]);
    return Dealt::Done;
}

// Asks about `batch` and takes it back or keeps it; the records in
// `taking_back` are of earlier starts' taking back of it, cut short, and
// the question says so. Their renames in progress end where they were
// going before the batch is dealt with, whichever the answer: the
// batch's own record then tells where every file is. An empty file found
// where a rename in progress would have left its placeholder is told of
// once the answer has been carried out.
Dealt deal_with(BatchHost& host, RenameFileSystem& fs, const std::string& state_folder,
                const UnfinishedBatch& batch, std::span<const UnfinishedBatch* const> taking_back)
{
    std::vector<const UnfinishedBatch*> read{&batch};
    read.insert(read.end(), taking_back.begin(), taking_back.end());
    std::vector<BatchOnDisk> on_disk;
    if (const Dealt read_all = read_back_each(host, fs, read, on_disk); read_all != Dealt::Done) {
        return read_all;
    }
    const JournalRecord& record = batch.record;
    const bool back_in_flight =
        std::any_of(on_disk.begin() + 1, on_disk.end(),
                    [](const BatchOnDisk& taking_back) { return in_flight(taking_back); });
    // A taking back whose files are all back is done: nothing is left to
    // ask about.
    const std::size_t all_back =
        record.direction == Direction::Back ? record.changes.size() : std::size_t{0};
    if ((!taking_back.empty() || record.direction == Direction::Back) && !back_in_flight &&
        on_disk[0].renamed == all_back && !in_flight(on_disk[0])) {
        return Dealt::Done;
    }
    const Answer answer = host.ask_or_cancel(question_about(batch, on_disk));
    if (answer == Answer::Cancel) {
        return Dealt::Left;
    }
    std::vector<std::string> empties;
    if (back_in_flight) {
        if (const Dealt finished = finish_in_flight(host, fs, read, on_disk, empties);
            finished != Dealt::Done) {
            return finished;
        }
    }
    for (const BatchOnDisk& read_now : on_disk) {
        empties.insert(empties.end(), read_now.empty_left.begin(), read_now.empty_left.end());
    }
    const Dealt dealt = answer == Answer::No ? keep(host, fs, batch, on_disk[0])
                                             : take_back(host, fs, state_folder, batch, on_disk[0]);
    if (dealt == Dealt::Done || dealt == Dealt::Left) {
        std::sort(empties.begin(), empties.end());
        empties.erase(std::unique(empties.begin(), empties.end()), empties.end());
        for (const std::string& path : empties) {
            host.tell(MessageKind::Information, messages::empty_left(path));
        }
    }
    return dealt;
}

// The records of `found` that take back another one found with them, at
// an earlier start: taking_back[i] for found[i].
std::vector<std::vector<const UnfinishedBatch*>> taking_back_of_each(
    const std::vector<UnfinishedBatch>& found)
{
    std::vector<std::vector<const UnfinishedBatch*>> taking_back(found.size());
    for (const UnfinishedBatch& batch : found) {
        if (batch.record.takes_back.empty()) {
            continue;
        }
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (found[i].record_name() == batch.record.takes_back && &found[i] != &batch) {
                taking_back[i].push_back(&batch);
                break;
            }
        }
    }
    return taking_back;
}

// Tells of the records that could not be read, and deals with each batch
// in turn until one is stopped. The records of a batch's taking back go
// with the batch: one question each batch.
void deal_with_each(BatchHost& host, RenameFileSystem& fs, const std::string& state_folder,
                    FoundRecords& found)
{
    for (const UnreadableRecord& record : found.unreadable) {
        host.tell(MessageKind::Error, messages::unreadable(record.path, record.reason));
    }
    std::vector<UnfinishedBatch>& batches = found.unfinished;
    const std::vector<std::vector<const UnfinishedBatch*>> taking_back =
        taking_back_of_each(batches);
    std::vector<bool> with_another(batches.size(), false);
    for (const std::vector<const UnfinishedBatch*>& records : taking_back) {
        for (const UnfinishedBatch* record : records) {
            with_another[static_cast<std::size_t>(record - batches.data())] = true;
        }
    }
    const auto forget_told = [&host](UnfinishedBatch& batch) {
        if (const SystemError error = forget(batch)) {
            host.tell(MessageKind::Error, messages::not_forgotten(batch.path, error));
        }
    };
    for (std::size_t i = 0; i < batches.size(); ++i) {
        if (with_another[i]) {
            continue;
        }
        switch (deal_with(host, fs, state_folder, batches[i], taking_back[i])) {
        case Dealt::Done:
            // The taking back goes first: were the batch's record gone
            // alone, the next start would turn nothing forward, but ask
            // about the taking back as a batch of its own.
            for (const UnfinishedBatch* record : taking_back[i]) {
                forget_told(batches[static_cast<std::size_t>(record - batches.data())]);
            }
            forget_told(batches[i]);
            break;
        case Dealt::Left:
            for (const UnfinishedBatch* record : taking_back[i]) {
                batches[static_cast<std::size_t>(record - batches.data())].lock.close();
            }
            batches[i].lock.close();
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
    const WorkEnd end = host.run(progress, fixed_line(messages::LOOKING_FOR_BATCHES),
                                 [&] { found = find_unfinished(state_folder, fs); });
    if (end == WorkEnd::Done) {
        deal_with_each(host, fs, state_folder, found);
    }
    // The records of batches not dealt with stay for the next start; their
    // locks go with them, and a million entries are freed apart.
    discard(host, std::move(found));
}

}  // namespace quorvane
