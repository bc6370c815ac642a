#pragma once

// What a Windows folder entry is, from what FindFirstFileExW reports about
// it: its attributes and, for a reparse point, the reparse tag. A rule of its
// own, so that it holds on every system; the values are Windows' own
// (learn.microsoft.com: "File Attribute Constants", "Reparse Point Tags").

#include <cstdint>

namespace quorvane::windows {

inline constexpr std::uint32_t ATTRIBUTE_DIRECTORY = 0x10;        // FILE_ATTRIBUTE_DIRECTORY
inline constexpr std::uint32_t ATTRIBUTE_DEVICE = 0x40;           // FILE_ATTRIBUTE_DEVICE
inline constexpr std::uint32_t ATTRIBUTE_REPARSE_POINT = 0x400;   // FILE_ATTRIBUTE_REPARSE_POINT
inline constexpr std::uint32_t REPARSE_TAG_SYMLINK = 0xA000000C;  // IO_REPARSE_TAG_SYMLINK
inline constexpr std::uint32_t REPARSE_TAG_AF_UNIX = 0x80000023;  // IO_REPARSE_TAG_AF_UNIX

enum class EntryKind {
    File,    // a regular file
    Folder,  // a folder to enter: a plain folder, a junction, a mounted volume
    Link,    // a symbolic link: what it leads to decides
    Other,   // a device or socket: never listed
};

EntryKind entry_kind(std::uint32_t attributes, std::uint32_t reparse_tag);

}  // namespace quorvane::windows
