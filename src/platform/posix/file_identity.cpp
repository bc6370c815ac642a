#include "platform/file_identity.hpp"

#include <fcntl.h>
#include <sys/stat.h>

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
    struct stat st;
    if (::fstatat(folder.native(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return {};
    }
    FileIdentity identity;
    identity.size = static_cast<std::uint64_t>(st.st_size);
    identity.modified_seconds = st.st_mtim.tv_sec;
    identity.modified_nanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    identity.volume = st.st_dev;
    identity.index = st.st_ino;
    identity.links = links_held(st.st_nlink);
    identity.kind = kind_of(st.st_mode);
    return identity;
}

}  // namespace quorvane
