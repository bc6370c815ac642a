#include "platform/entry_kind.hpp"

namespace quorvane::windows {

EntryKind entry_kind(std::uint32_t attributes, std::uint32_t reparse_tag)
{
    if (attributes & ATTRIBUTE_REPARSE_POINT) {
        if (reparse_tag == REPARSE_TAG_SYMLINK) {
            return EntryKind::Link;
        }
        if (reparse_tag == REPARSE_TAG_AF_UNIX) {
            return EntryKind::Other;
        }
        // Junctions and mounted volumes (IO_REPARSE_TAG_MOUNT_POINT), and
        // the placeholders of synchronised and deduplicated storage, are
        // what their attributes say.
    }
    if (attributes & ATTRIBUTE_DIRECTORY) {
        return EntryKind::Folder;
    }
    if (attributes & ATTRIBUTE_DEVICE) {
        return EntryKind::Other;
    }
    return EntryKind::File;
}

}  // namespace quorvane::windows
