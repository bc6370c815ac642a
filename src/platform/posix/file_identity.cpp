/*
 * Describes one entry of an open folder by size, times, volume, file number, link count and kind,
 * all taken from a single statx call so that they belong to the same moment. If the call fails,
 * the default FileIdentity comes back, with no error beside it.
 */
#include "platform/file_identity.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace quorvane {
namespace {

FileIdentity::Kind kind_of(mode_t mode)
{
    using Kind = FileIdentity::Kind;
    return S_ISREG(mode)   ? Kind::File
           : S_ISDIR(mode) ? Kind::Folder
           : S_ISLNK(mode) ? Kind::Link
                           : Kind::Other;
}

}  // namespace

FileIdentity file_identity(const FolderHandle& folder, const char* name)
{
    // statx(2) rather than fstatat(2), at the same cost, for the birth time.
    struct statx st;
    // A link is described itself, not its target, which is how kind_of can come to see one.
    if (::statx(folder.native(), name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) !=
        0) {
        return {};
    }
    FileIdentity identity;
    identity.size = st.stx_size;
    identity.modified_seconds = st.stx_mtime.tv_sec;
    identity.modified_nanoseconds = st.stx_mtime.tv_nsec;
    identity.volume = makedev(st.stx_dev_major, st.stx_dev_minor);
    identity.index = st.stx_ino;
    // Not every file system records a birth time; the returned mask says whether the field was
    // filled.
    if ((st.stx_mask & STATX_BTIME) != 0) {
        identity.born_ns =
            static_cast<std::int64_t>(st.stx_btime.tv_sec) * 1'000'000'000 + st.stx_btime.tv_nsec;
    }
    identity.links = links_held(st.stx_nlink);
    identity.kind = kind_of(st.stx_mode);
    return identity;
}

}  // namespace quorvane
