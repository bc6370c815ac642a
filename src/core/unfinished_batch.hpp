#pragma once

// Where the files of a batch that did not finish are on disk, read back
// from its record, and the two ways to end it: take it back, or keep it as
// it is. A change of case may have left a file under a temporary name
// beside it, which holds its own name and the process id that the record
// keeps (temporary_name()); a rename through a hard link, a file under both
// names; a rename through a placeholder, the placeholder.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/work_progress.hpp"
#include "core/errors.hpp"
#include "core/journal_format.hpp"
#include "core/undo.hpp"
#include "platform/file_system.hpp"

namespace quorvane {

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

}  // namespace quorvane
