// What an entry is on Windows. The entry is opened as itself, a symbolic
// link or junction not followed (FILE_FLAG_OPEN_REPARSE_POINT), a folder
// too (FILE_FLAG_BACKUP_SEMANTICS), and with no access rights, which no
// other program's sharing mode refuses; GetFileInformationByHandle gives its
// size, last write time, volume serial number and file index.

#include "platform/file_identity.hpp"

#include <windows.h>

#include "platform/entry_kind.hpp"
#include "platform/windows/entry_path.hpp"

namespace quorvane {
namespace {

FileIdentity::Kind kind_of(windows::EntryKind kind)
{
    switch (kind) {
    case windows::EntryKind::File:
        return FileIdentity::Kind::File;
    case windows::EntryKind::Folder:
        return FileIdentity::Kind::Folder;
    case windows::EntryKind::Link:
        return FileIdentity::Kind::Link;
    case windows::EntryKind::Other:
        break;
    }
    return FileIdentity::Kind::Other;
}

// A FILETIME counts 100-nanosecond ticks since 1601 (UTC).
constexpr std::uint64_t TICKS_PER_SECOND = 10'000'000;
constexpr std::int64_t SECONDS_FROM_1601_TO_1970 = 11'644'473'600;

// What the open entry `handle` is, or Kind::Unknown where it cannot be read.
// Only a reparse point has a tag, which tells a symbolic link from a
// junction.
FileIdentity identity_of(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
        return {};
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        !GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        return {};
    }
    const FILETIME written = info.ftLastWriteTime;
    const std::uint64_t ticks =
        (std::uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime;
    FileIdentity identity;
    identity.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    identity.modified_seconds =
        static_cast<std::int64_t>(ticks / TICKS_PER_SECOND) - SECONDS_FROM_1601_TO_1970;
    identity.modified_nanoseconds = static_cast<std::uint32_t>(ticks % TICKS_PER_SECOND * 100);
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    const std::uint64_t made = (std::uint64_t{info.ftCreationTime.dwHighDateTime} << 32) |
                               info.ftCreationTime.dwLowDateTime;
    identity.born_ns =
        (static_cast<std::int64_t>(made / TICKS_PER_SECOND) - SECONDS_FROM_1601_TO_1970) *
            1'000'000'000 +
        static_cast<std::int64_t>(made % TICKS_PER_SECOND * 100);
    identity.links = links_held(info.nNumberOfLinks);
    identity.kind = kind_of(windows::entry_kind(info.dwFileAttributes, tag.ReparseTag));
    return identity;
}

}  // namespace

FileIdentity file_identity(const FolderHandle& folder, const char* name)
{
    const HANDLE handle = CreateFileW(
        entry_path(folder, name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    const FileIdentity identity = identity_of(handle);
    CloseHandle(handle);
    return identity;
}

}  // namespace quorvane
