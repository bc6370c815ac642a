#pragma once

// The record of a running batch in the user's state folder, which makes a
// batch that a crash cut short found again at the next start.
//
// Before the first rename of a batch (and of an undo) its plan is written
// to a file of its own in the state folder and flushed to the disk with the
// folder that holds it; the file stays locked while the batch may rename,
// and is removed once its outcome is final. Progress is not recorded: no
// rename replaces a file, so the disk itself tells of each entry whether it
// carries its old name or its new one. A change of case may leave a file
// under a temporary name beside it, which holds its own name and the
// process id that the record keeps (temporary_name()).
//
// The file: the bytes "QVJOURNL", the format's version (4 bytes), the
// direction (1 byte), the token of the process's placeholders, the name of
// the record whose batch this one takes back (empty for none), the process
// id, the number of renames the batch announced, the folder, the number of
// entries and each entry (a kind byte, its old path below the folder or
// whole, its new name, and what its file was before the first rename: a
// kind byte, then for a file read its size, modification time, birth time
// and file number), then a checksum of everything before it. Numbers are
// little-endian 8-byte values but for the version and an entry's file,
// whose numbers are written 7 bits a byte (signed ones zigzagged); texts are
// a length (7 bits a byte) followed by their bytes, exactly as the file
// system names them.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/rename_plan.hpp"
#include "core/undo.hpp"
#include "platform/folder_handle.hpp"
#include "platform/file_system.hpp"
#include "platform/result.hpp"
#include "platform/system_error.hpp"
#include "platform/work_progress.hpp"

namespace quorvane {

// Version 2 adds the direction; a record of version 1 goes forward.
// Version 3 adds the token of the batch's placeholders; in a record before
// it no file is known for one. Version 4 adds the batch a taking back takes
// back, and each entry's file as the batch's check read it.
inline constexpr std::uint32_t JOURNAL_VERSION = 4;

// Which way a recorded batch goes: a batch the user made, or the taking back
// of one (an undo, or Yes at start), whose renames lead files back to their
// old names. A batch that takes back is only ever finished, never turned
// forward again.
enum class Direction : unsigned char { Forward = 0, Back = 1 };

struct JournalRecord {
    std::uint64_t process = 0;    // the id of the process that renamed
    std::uint64_t announced = 0;  // the number of renames its question named
    std::string folder;           // the folder as its scan had it
    std::vector<Change> changes;  // in the batch's order
    Direction direction = Direction::Forward;
    // The placeholder_token() of the batch's process, which its
    // placeholders hold; 0 where the record does not tell.
    std::uint64_t placeholder_token = 0;
    // files[i]: what the file of changes[i] was at its old name before the
    // first rename (Kind::Unknown where it was not read); empty where the
    // record does not tell.
    std::vector<FileIdentity> files = std::vector<FileIdentity>();
    // For the taking back of a batch at start, the file name of that
    // batch's record in the same state folder; empty otherwise.
    std::string takes_back = std::string();
};

std::string encode_journal(const JournalRecord& record);
// The record, or why the bytes are none (truncated, damaged, newer).
Result<JournalRecord> decode_journal(std::string_view bytes);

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

// Where each entry of an unfinished batch is on disk.
enum class EntryState : unsigned char {
    Old,        // at its old name, or not found where it could be
    New,        // at its new name
    Temporary,  // under a temporary name of a change of case
    BothNames,  // under both, a rename through a hard link cut short
    Missing,    // at neither name
};
// An entry whose file is under a temporary name, and that name's path.
struct UnderTemporary {
    std::size_t entry = 0;
    std::string path;
};
struct BatchOnDisk {
    std::vector<EntryState> states;  // states[i] for changes[i]
    // The entries in state Temporary, in order: the change of case in
    // progress, and any that stopped with its file there.
    std::vector<UnderTemporary> temporaries;
    // The files at their new name, under a temporary name or under both.
    std::size_t renamed = 0;
    // The placeholder that the rename in progress left to reserve a name,
    // on volumes whose rename goes through one, holding the text with the
    // batch's token; removed before the batch is taken back or kept.
    std::string placeholder;
    // Empty files where such a placeholder would be: one cut short before
    // its text, or another program's file, which nothing tells apart. They
    // are left where they are, and the user told of them
    // (messages::empty_left).
    std::vector<std::string> empty_left;
};
// Reads back where each entry of `record` is; `progress`, where given,
// counts a step for each entry, and a stop ends it early with what it found
// so far, to be thrown away.
BatchOnDisk read_back(const JournalRecord& record, RenameFileSystem& fs,
                      WorkProgress* progress = nullptr);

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

// The renames that take an unfinished batch back, as an undo of it checks
// and carries them out: each file found at its new name, or under a
// temporary name, with what it is now. For the record of a taking back
// (Direction::Back) they finish it: each file not back at its old name yet.
// A file under both names is back once its new name is removed, here:
// `second_names_removed`, where given, counts those.
BatchRenames take_back(const JournalRecord& record, const BatchOnDisk& on_disk,
                       RenameFileSystem& fs, std::size_t* second_names_removed = nullptr);
// Keeps an unfinished batch as it is: a file left under a temporary name is
// given its new name, never replacing anything. A placeholder goes first,
// in both. Gives what failed, naming the file: the record must stay then.
[[nodiscard]] std::optional<Error> keep_as_is(const JournalRecord& record,
                                              const BatchOnDisk& on_disk, RenameFileSystem& fs);
// Removes the record of a batch that has been dealt with, and lets it go.
[[nodiscard]] SystemError forget(UnfinishedBatch& batch);

namespace messages {
std::string unfinished(std::uint64_t announced, const std::string& folder, std::size_t renamed);
std::string unfinished_taking_back(std::uint64_t announced, const std::string& folder,
                                   std::size_t back);
std::string unreadable(const UnreadableRecord& record);
std::string empty_left(const std::string& path);
std::string not_kept(const std::string& folder, const Error& error);
std::string not_forgotten(const std::string& record, SystemError error);
std::string not_recorded(SystemError error);
}  // namespace messages

}  // namespace quorvane
