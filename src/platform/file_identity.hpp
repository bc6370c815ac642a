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
    // When the file was made, in nanoseconds since 1970, where the volume
    // tells (its birth time on POSIX, its creation time on Windows; 0
    // where it does not). A rename keeps it; a file made later under a file
    // number freed and given out again has a later one.
    std::int64_t born_ns = 0;
    std::uint32_t modified_nanoseconds = 0;
    // The names that lead to the file (its hard links), up to the largest
    // number this holds.
    std::uint16_t links = 0;
    Kind kind = Kind::Unknown;

    // The same file, unchanged. The number of its names is no part of
    // that: a name added elsewhere leaves the file as it was.
    bool operator==(const FileIdentity& other) const
    {
        return size == other.size && modified_seconds == other.modified_seconds &&
               volume == other.volume && index == other.index && born_ns == other.born_ns &&
               modified_nanoseconds == other.modified_nanoseconds && kind == other.kind;
    }
};

// Whether `a` and `b`, read at two names, are one file under both: the same
// file number, unchanged between the reads, with at least two names. (A
// volume that gives one number to different files gives them one name
// each.)
inline bool one_file_under_both(const FileIdentity& a, const FileIdentity& b)
{
    return a.kind == FileIdentity::Kind::File && a == b && a.links >= 2 && b.links >= 2;
}

// The number of names `count`, as FileIdentity::links holds it.
template <class Count>
constexpr std::uint16_t links_held(Count count)
{
    return count > Count{0xFFFF} ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(count);
}

// What the entry `name` in the open folder `folder` is, without following
// a link; Kind::Unknown when it cannot be read.
FileIdentity file_identity(const FolderHandle& folder, const char* name);

}  // namespace quorvane
