#pragma once

// The one sequence that every batch of renames runs, APPLY's, an undo's and
// the take-back of a batch that did not finish: check the whole batch, ask,
// record, rename in order up to the first failure, report. What the user
// sees and answers goes through a BatchHost, which the window implements
// and tests answer; the sequence itself touches no window.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/work_progress.hpp"
#include "core/apply_changes.hpp"
#include "core/journal.hpp"
#include "core/long_work.hpp"
#include "core/rename_plan.hpp"
#include "core/undo.hpp"
#include "platform/file_system.hpp"
#include "platform/path_list.hpp"

namespace quorvane {

enum class MessageKind { Information, Error };
// The answers to a question with the buttons Yes, No and Cancel.
enum class Answer { Yes, No, Cancel };

// Whoever runs a batch for the user: runs its long work while showing how
// far it is, asks, tells, and lists the folder again after it.
class BatchHost {
public:
    virtual ~BatchHost() = default;

    // Runs `work` and returns when it has ended, showing `line` while it
    // runs and letting the user stop it through `progress`.
    virtual WorkEnd run(WorkProgress& progress, const ProgressLine& line,
                        const std::function<void()>& work) = 0;
    // A yes/no question; true for Yes.
    virtual bool ask(const std::string& question) = 0;
    virtual Answer ask_or_cancel(const std::string& question) = 0;
    virtual void tell(MessageKind kind, const std::string& text) = 0;
    // Scans the folder again after renames that all succeeded: the error
    // that kept it from being listed, Stopped when the user stopped it.
    virtual std::optional<Error> rescan() = 0;
    // Whether the program is ending: nothing more is shown then.
    virtual bool closing() const = 0;
    // Frees what `free` frees where the user does not wait for it (a
    // million paths take tens of milliseconds); here by default.
    virtual void free_apart(std::function<void()> free) { free(); }
    // What runs at every step of the work, on its thread, asked for each
    // piece of work: tests hold the work at a step of their choosing.
    virtual WorkProgress::Pacer pacer() const { return {}; }
};

// Frees what `value` holds where the host frees: a million paths freed on
// the GUI thread would hold the window for tens of milliseconds.
template <class T>
void discard(BatchHost& host, T value)
{
    auto doomed = std::make_shared<T>(std::move(value));
    host.free_apart([doomed = std::move(doomed)]() mutable { doomed.reset(); });
}

// What the check of a batch hands on: the renames to ask about, or the
// message that refuses them.
struct Refusal {
    MessageKind kind;
    std::string text;
};
struct CheckedRenames {
    std::vector<Change> changes;
    // files[i]: the file of changes[i] at its old name as the check read
    // it, for the batch's record.
    std::vector<FileIdentity> files;
    std::optional<Refusal> refusal;
};
// How the renames of a batch ended, and the last batch as they leave it.
struct RenamesEnd {
    BatchResult result;
    BatchRenames last_batch;
};

// What differs between the batches: their check, their renames and their
// texts. The check and the renames run on the work's thread, and are handed
// all they use: the last batch (lent for the time of the work), the batch's
// file system and the progress.
struct BatchSteps {
    ProgressLine checking;
    std::uint64_t check_steps = 0;  // 0: not known
    std::function<CheckedRenames(const BatchRenames& last_batch, RenameFileSystem& fs,
                                 WorkProgress& progress)>
        check;
    // Runs once the check has ended, whichever way: what the check read in
    // place may change again from then on.
    std::function<void()> check_ended;
    std::string (*confirm)(std::size_t count) = nullptr;  // none: asked already
    std::string renaming;
    std::function<RenamesEnd(std::vector<Change> changes, BatchRenames last_batch,
                             RenameFileSystem& fs)>
        rename;
    std::string (*stopped)(std::size_t done, const Error& error) = nullptr;
    std::string (*done)(std::size_t count) = nullptr;
    bool rescan = true;  // after renames that all succeeded
    // Which way the record says the renames go: an undo and a take-back
    // lead files back, and are only ever finished after a crash.
    Direction direction = Direction::Forward;
    // For the taking back of a batch at start, the file name of that
    // batch's record, which the record of the taking back names.
    std::string takes_back;
};

// Where a batch renames: its file system, the state folder that holds its
// record, and its folder as the scan had it.
struct BatchPlace {
    RenameFileSystem& fs;
    std::string state_folder;
    std::string folder;
};

// How a batch ended.
enum class BatchEnd {
    Refused,  // its check refused it, and said why
    NotRun,   // stopped during its check, not confirmed, or not recorded
    Stopped,  // its renames stopped before the last one, and said why
    Done,     // every rename done, and said so
    Closed,   // the program is ending
};

// Runs the batch of `steps`: the check as long work, its refusal told or the
// user asked, the renames as long work between the writing of the batch's
// record and its removal (a record that cannot be written cancels them
// before the first), then the report: the error that stopped them, or a
// rescan and the done text. `last_batch` is lent to the work and holds
// what the renames leave of it afterwards.
[[nodiscard]] BatchEnd run_batch(const BatchSteps& steps, BatchHost& host, const BatchPlace& place,
                                 BatchRenames& last_batch);

// APPLY's batch: the new names of the files of `files` at `rows` under
// `rule`, their check, and the renames, which become the last batch of
// `folder` when they renamed anything. `files` is read in place on the
// work's thread and must not change until the check has ended.
BatchSteps apply_steps(const PathList& files, std::vector<std::size_t> rows, NameRule rule,
                       std::string folder);
// The undo of the last batch: its renames back, checked first; the ones
// taken back leave the last batch.
BatchSteps undo_steps();
// The take-back of a batch that did not finish, asked about already: the
// renames back of `back`, checked as an undo's, with no scan after them.
// `record_name` names the batch's record.
BatchSteps take_back_steps(BatchRenames back, std::string record_name);

}  // namespace quorvane
