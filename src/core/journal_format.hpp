#pragma once

// The bytes of a batch's record: what it says of the batch, written before
// the first rename and read back at the next start.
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
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/errors.hpp"
#include "core/rename_plan.hpp"
#include "platform/file_identity.hpp"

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
// A record's parts, lent: what BatchRecord writes without copying a
// million changes into a JournalRecord first.
struct JournalParts {
    std::uint64_t process = 0;
    std::uint64_t announced = 0;
    const std::string& folder;
    const std::vector<Change>& changes;
    std::span<const FileIdentity> files;  // none, or one for each change
    Direction direction = Direction::Forward;
    std::uint64_t token = 0;
    std::string_view takes_back;
};
std::string encode_journal_parts(const JournalParts& parts);
// The record, or why the bytes are none (truncated, damaged, newer).
Result<JournalRecord> decode_journal(std::string_view bytes);

}  // namespace quorvane
