#pragma once

// Path texts to the UTF-16 that the Windows API takes, and back, by the
// rules of utf16.hpp, which hold on every system.

#include <string>
#include <string_view>

namespace quorvane {

// A text as UTF-16 units, and back.
std::wstring to_wide(std::string_view text);
std::string from_wide(std::wstring_view units);

// A path text as the system is given it, in every call that names a file
// or folder by path: the "\\?\" form of its full path (extended_length_path),
// which takes paths longer than MAX_PATH (260 units). A path relative to
// the current folder or drive is first made full from the system's full
// path of its root; "." and ".." components are resolved by text, as the
// system itself would.
std::wstring system_path(std::string_view path);

// A path relative to the current folder, to a drive's current folder or to
// the current drive's root, with that root made full from the system's full
// path of it (GetFullPathNameW); the rest, "." and ".." included, as it is.
// A fully qualified path, or one the system cannot make full, as it is.
std::string full_path(std::string_view path);

}  // namespace quorvane
