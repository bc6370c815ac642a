#pragma once

// What an entry is, as the system tells it without opening the file: enough
// to tell later whether the entry at a name is still the file that a batch
// put there.

#include <cstdint>

#include "platform/folder_handle.hpp"

namespace quorvane {

struct FileIdentity {
    // Unknown: nothing could be read (the entry is gone, or the lookup
    // failed).
    enum class Kind : std::uint8_t { Unknown, File, Folder, Link, Other };

    std::uint64_t size = 0;
    // The last modification, in seconds and nanoseconds since 1970 (UTC);
    // the nanoseconds are as fine as the volume keeps them.
    std::int64_t modified_seconds = 0;
    // The file number: device and inode number on POSIX, volume serial
    // number and file index on Windows. A different number says another
    // file; the same number proves nothing, since union and network volumes
    // can give one number to different files.
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::uint32_t modified_nanoseconds = 0;
    Kind kind = Kind::Unknown;

    bool operator==(const FileIdentity&) const = default;
};

// What the entry `name` in the open folder `folder` is, without following
// a link; Kind::Unknown when it cannot be read.
FileIdentity file_identity(const FolderHandle& folder, const char* name);

}  // namespace quorvane
