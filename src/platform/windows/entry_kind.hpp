#pragma once

// What a folder entry is, from what FindFirstFileExW reports about it: its
// attributes and, for a reparse point, the reparse tag.

#include <cstdint>

namespace quorvane::windows {

enum class EntryKind {
    File,    // a regular file
    Folder,  // a folder to enter: a plain folder, a junction, a mounted volume
    Link,    // a symbolic link: what it leads to decides
    Other,   // a device or socket: never listed
};

EntryKind entry_kind(std::uint32_t attributes, std::uint32_t reparse_tag);

}  // namespace quorvane::windows
