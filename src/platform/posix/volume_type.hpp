#pragma once

// What Linux tells of the type of a mounted volume, for the length of the
// names it takes.

#include <string>
#include <string_view>

#include "platform/rename.hpp"

namespace quorvane {

// The unit in which a volume of the type that /proc/self/mountinfo names
// ("vfat", "fuseblk.exfat", "ext4"…) counts the length of names; Bytes for
// a type that is not known to count otherwise.
NameUnit name_unit_of_type(std::string_view type);

// Whether a volume of `type` may keep its names as UTF-16: those that count
// UTF-16 units, and FUSE volumes that give no subtype ("fuseblk" and
// "fuse": the programs that mount Windows volumes, exfat-fuse and ntfs-3g,
// mount so).
bool unicode_names_of_type(std::string_view type);

// The type of the volume with device number major:minor in `mountinfo`
// (the text of /proc/self/mountinfo), or "" where none is listed.
std::string mount_type(std::string_view mountinfo, unsigned major, unsigned minor);

}  // namespace quorvane
