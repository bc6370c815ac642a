/*
 * Keeps one record file for each running batch and finds the ones left behind. BatchRecord::write
 * creates the file locked, fills it, flushes it and its folder, and only then keeps the path and
 * lock; renames may start once it has succeeded. find_unfinished walks the same folder later and
 * uses the lock to tell a running batch from a dead one. Records it can use come back still
 * locked, for the caller to end with forget; the others are moved aside with a reason.
 */
#include "core/journal.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "core/messages.hpp"
#include "platform/paths.hpp"
#include "platform/rename.hpp"
#include "platform/rename_steps.hpp"
#include "platform/state_files.hpp"

namespace quorvane {

namespace {

// A record set aside ends in UNREADABLE_SUFFIX instead, so find_unfinished passes it over at later
// starts.
constexpr std::string_view RECORD_SUFFIX = ".journal";

// A record's file name: the moment it was made, so that names sort oldest
// first, and the process.
std::string record_name()
{
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    char name[64];
    // The time is padded with zeros to 20 digits because the names are sorted as text: unpadded,
    // 10 would come before 9.
    std::snprintf(name, sizeof name, "batch-%020lld-%lu", static_cast<long long>(now),
                  process_id());
    return std::string(name) + std::string(RECORD_SUFFIX);
}

}  // namespace

SystemError BatchRecord::write(const std::string& state_folder, const std::string& folder,
                               const std::vector<Change>& changes,
                               std::span<const FileIdentity> files, Direction direction,
                               std::string_view takes_back)
{
    if (state_folder.empty()) {
        return NO_STATE_FOLDER_ERROR;
    }
    if (const SystemError error = make_folder_tree(state_folder)) {
        return error;
    }
    const std::string path = join_path(state_folder, record_name());
    SystemHandle file;
    // The lock is taken before any byte is written, so another start that lists the folder
    // meanwhile finds the record busy rather than damaged.
    if (const SystemError error = create_locked(path, file)) {
        return error;
    }
    SystemError error = write_all(file, encode_journal_parts(JournalParts{
                                            process_id(), changes.size(), folder, changes, files,
                                            direction, placeholder_token(), takes_back}));
    // The file goes to the disk first, then the folder that names it: without the second flush a
    // crash could lose the name, and with it the record.
    if (!error) {
        error = flush_file(file);
    }
    if (!error) {
        error = flush_folder(state_folder);
    }
    if (error) {
        // A part of a record that stays is found unreadable at the next
        // start, set aside and reported; no rename has run.
        static_cast<void>(remove_file(path));
        return error;
    }
    // Set only on success, so a failed write leaves this object as it was.
    path_ = path;
    lock_ = std::move(file);
    return {};
}

SystemError BatchRecord::forget()
{
    // Removed while still locked. Were the lock let go first, another start could take the record
    // for that of an unfinished batch. The lock is closed even when the removal fails.
    const SystemError error = remove_file(path_);
    lock_.close();
    return error;
}

FoundRecords find_unfinished(const std::string& state_folder, RenameFileSystem& fs)
{
    FoundRecords found;
    std::vector<std::string> names;
    if (state_folder.empty()) {
        return found;
    }
    if (const SystemError error = file_names(state_folder, names)) {
        // No state folder yet: no batch ever ran. Any other failure may hide
        // records, and is told.
        if (!error.is_no_such_entry()) {
            found.unreadable.push_back({state_folder, error.describe()});
        }
        return found;
    }
    // The padded time in the names makes this order oldest first, as FoundRecords promises.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (!name.ends_with(RECORD_SUFFIX)) {
            continue;
        }
        UnfinishedBatch batch{join_path(state_folder, name), {}, {}};
        bool busy = false;
        std::string reason;
        // still_named is asked only once the lock is held: forget removes the name before it lets
        // the lock go, so a lock won just then may belong to a record that is already gone.
        if (const SystemError error = open_locked(batch.path, batch.lock, busy)) {
            if (error.is_no_such_entry()) {
                continue;  // its batch ended since the folder was listed
            }
            reason = error.describe();
        } else if (busy || !still_named(batch.lock)) {
            continue;  // a running batch's, or one that has just ended
        } else {
            std::string bytes;
            Result<JournalRecord> record = JournalRecord();
            if (const SystemError read = read_all(batch.lock, bytes)) {
                reason = read.describe();
            } else if (!(record = decode_journal(bytes))) {
                reason = record.error().message;
            } else if (const Lookup folder = fs.exists(record->folder); !folder.found()) {
                reason = folder.failed()
                             ? messages::folder_not_looked_up(record->folder, folder.error)
                             : messages::folder_gone(record->folder);
            } else {
                // The lock moves along with the batch, so the record stays held until the caller
                // forgets or drops it. The continue skips the setting aside below.
                batch.record = std::move(record).value();
                found.unfinished.push_back(std::move(batch));
                continue;
            }
        }
        // Set aside under the lock, so that no other start reports it.
        if (const SystemError error = move_aside(batch.path, batch.path + UNREADABLE_SUFFIX)) {
            // The record is reported even if it could not be moved; it then keeps its name, and
            // the next start meets it again.
            reason += messages::not_set_aside(error);
        }
        found.unreadable.push_back({batch.path, std::move(reason)});
    }
    return found;
}

std::string_view UnfinishedBatch::record_name() const
{
    // Without a separator the whole path is the name. The view points into `path`, so it must not
    // outlive this batch or a change of its path.
    const std::size_t separator = path.find_last_of(PATH_SEPARATOR);
    return std::string_view(path).substr(separator == std::string::npos ? 0 : separator + 1);
}

SystemError forget(UnfinishedBatch& batch)
{
    const SystemError error = remove_file(batch.path);
    batch.lock.close();
    return error;
}

}  // namespace quorvane
