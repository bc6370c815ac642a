#pragma once

// The record of a running batch in the user's state folder, which makes a
// batch that a crash cut short found again at the next start.
//
// Before the first rename of a batch (and of an undo) its plan is written
// to a file of its own in the state folder and flushed to the disk with the
// folder that holds it; the file stays locked while the batch may rename,
// and is removed once its outcome is final. Progress is not recorded: no
// rename replaces a file, so the disk itself tells of each entry whether it
// carries its old name or its new one (unfinished_batch.hpp). The file's
// bytes: journal_format.hpp.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/journal_format.hpp"
#include "core/rename_plan.hpp"
#include "platform/file_identity.hpp"
#include "platform/file_system.hpp"
#include "platform/folder_handle.hpp"
#include "platform/system_error.hpp"

namespace quorvane {

// The record of a running batch in the state folder, locked while this
// holds it. It stays on disk, for the next start to find, until it is
// forgotten: a batch that did not come to its end keeps it.
class BatchRecord {
public:
    // Writes and flushes the record of the renames `changes` of the batch
    // in `folder` (announced to the user as `changes.size()` renames) to
    // `state_folder`, with `files` (files[i] of the file of changes[i]
    // before the first rename; empty where not read) and, for a taking
    // back at start, the file name of the record of the batch it takes
    // back. Gives the error that kept it from being written; nothing is
    // left on disk then.
    [[nodiscard]] SystemError write(const std::string& state_folder, const std::string& folder,
                                    const std::vector<Change>& changes,
                                    std::span<const FileIdentity> files, Direction direction,
                                    std::string_view takes_back = {});
    // Removes the record once its batch has ended and the user knows how.
    [[nodiscard]] SystemError forget();
    const std::string& path() const { return path_; }

private:
    std::string path_;
    SystemHandle lock_;
};

// A batch that did not end and whose program is gone, its record locked by
// this program while it decides.
struct UnfinishedBatch {
    std::string path;  // its record
    SystemHandle lock;
    JournalRecord record;

    // Its record's file name, which the record of a taking back of it names.
    std::string_view record_name() const;
};
// A record that could not be used, set aside under UNREADABLE_SUFFIX.
struct UnreadableRecord {
    std::string path;
    std::string reason;
};
inline constexpr char UNREADABLE_SUFFIX[] = ".unreadable";
struct FoundRecords {
    std::vector<UnfinishedBatch> unfinished;  // oldest first
    std::vector<UnreadableRecord> unreadable;
};
// The records in `state_folder` whose batch did not end and whose program
// is gone (a record whose lock another program holds is a running batch's,
// and is left alone). A record that cannot be read, or whose folder is
// gone, is set aside and reported rather than acted on.
FoundRecords find_unfinished(const std::string& state_folder, RenameFileSystem& fs);

// Removes the record of a batch that has been dealt with, and lets it go.
[[nodiscard]] SystemError forget(UnfinishedBatch& batch);

}  // namespace quorvane
