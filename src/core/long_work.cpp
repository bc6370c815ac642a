/*
 * Puts one WorkProgress behind the parts of a batch that take long, so that the same object counts
 * the steps and carries the stop request. Names go through counted_rule, and lookups and renames
 * through CountedFileSystem, which forwards to the file system it wraps; progress_line turns the
 * counts into text. A stop comes back as a failed result, an absent lookup or a refused rename.
 * The refusal is remembered in refused_, which batch_error reads once the batch has ended.
 */
#include "core/long_work.hpp"

#include <algorithm>
#include <utility>

#include "core/apply_changes.hpp"
#include "core/messages.hpp"

namespace quorvane {

namespace {

// A count with its thousands apart: 412,000.
std::string count_text(std::uint64_t count)
{
    std::string digits = std::to_string(count);
    // Goes from the right, so a comma put in never shifts a place still to be visited. 412000 has
    // six digits: one comma goes in at 3, then `at` is 3 and the loop ends, which keeps a comma
    // from the front.
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, 1, ',');
    }
    return digits;
}

}  // namespace

ProgressLine progress_line(std::string what)
{
    return [what = std::move(what)](const WorkProgress& progress) {
        const std::uint64_t total = progress.total();
        if (total == 0) {
            return what + ' ' + count_text(progress.done()) + " files";
        }
        // Capped, so a count that runs past the total reads 100 of 100, not 103 of 100.
        return what + ' ' + count_text(std::min(progress.done(), total)) + " of " +
               count_text(total);
    };
}

Error stopped_by_user() { return Error{WORK_STOPPED, messages::STOPPED_BY_USER}; }

NameRule counted_rule(NameRule rule, WorkProgress& progress)
{
    // The rule is owned by the lambda, but `progress` is held by reference and must outlive it.
    return [rule = std::move(rule), &progress](std::string_view name,
                                               std::uint64_t sequence) -> Result<Text> {
        if (progress.stop_requested()) {
            return stopped_by_user();
        }
        Result<Text> new_name = rule(name, sequence);
        // A name that the rule failed to give is a step too.
        progress.step();
        return new_name;
    };
}

Lookup CountedFileSystem::exists(const std::string& path)
{
    if (progress_.stop_requested()) {
        return Lookup::absent();
    }
    // A single lookup (a folder's case probe) is not one of the names that
    // the progress counts; stopped, it still ends at once.
    return fs_.exists(path);
}

std::vector<Lookup> CountedFileSystem::exist_each(const std::vector<const std::string*>& paths,
                                                  WorkProgress*)
{
    // The caller's progress is dropped and progress_ handed down instead, or the list would count
    // elsewhere.
    return fs_.exist_each(paths, &progress_);
}

Result<std::vector<std::string>> CountedFileSystem::entries(const std::string& folder)
{
    if (progress_.stop_requested()) {
        return stopped_by_user();
    }
    return fs_.entries(folder);
}

NameLimit CountedFileSystem::name_limit(const std::string& folder)
{
    return fs_.name_limit(folder);
}

template <class Rename>
SystemError CountedFileSystem::counted_rename(Rename rename)
{
    // Tested before the wrapped call, so a refused rename leaves the file untouched and is no
    // step. A rename that was tried is a step even when it fails.
    if (progress_.stop_requested()) {
        refused_ = true;
        return SystemError::stopped();
    }
    const SystemError error = rename();
    progress_.step();
    return error;
}

SystemError CountedFileSystem::rename(const std::string& from, const std::string& to)
{
    return counted_rename([&] { return fs_.rename(from, to); });
}

SystemError CountedFileSystem::change_spelling(const std::string& from, const std::string& to)
{
    return counted_rename([&] { return fs_.change_spelling(from, to); });
}

FileIdentity CountedFileSystem::identity(const std::string& path) { return fs_.identity(path); }

std::vector<FileIdentity> CountedFileSystem::identity_each(
    const std::vector<const std::string*>& paths, WorkProgress*)
{
    return fs_.identity_each(paths, &progress_);
}

void CountedFileSystem::run_each(std::size_t count,
                                 const std::function<void(RenameFileSystem&, std::size_t)>& work,
                                 const WorkProgress*)
{
    fs_.run_each(
        count,
        [&](RenameFileSystem& own, std::size_t i) {
            // This wrapper ends with the item, so `work` must not keep a reference to it.
            CountedFileSystem counted(own, progress_);
            work(counted, i);
        },
        &progress_);
}

Error batch_error(const BatchResult& batch, const CountedFileSystem& fs)
{
    // The refusal is asked about first, as the user's stop is then the reason to report. Without
    // one, batch.error must be set: it is dereferenced unchecked.
    return fs.refused_a_rename() ? stopped_by_user() : *batch.error;
}

}  // namespace quorvane
