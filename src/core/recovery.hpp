#pragma once

// At start: the batches that a crash or an ending program cut short, found
// by their records and asked about one by one, oldest first. Each is taken
// back (Yes), kept as it is (No), or left for the next start (Cancel); the
// taking back of a batch (an undo, or Yes at an earlier start) is finished
// (Yes) instead, never turned forward, and is not asked about where every
// file is back already. The records of Yes at earlier starts name their
// batch and go with it: one question for the batch. The reading of the
// records and of the disk, and every rename, run as long work, which the
// user can stop: what was not dealt with keeps its record.

#include <string>

#include "core/batch.hpp"
#include "platform/file_system.hpp"

namespace quorvane {

// Deals with the unfinished batches whose records are in `state_folder`,
// on the file system `fs`, asking and telling through `host`. A record
// goes only once its batch is taken back or kept in full; whatever fails
// on the way keeps it and is told, naming the file.
void recover_unfinished(BatchHost& host, RenameFileSystem& fs, const std::string& state_folder);

}  // namespace quorvane
