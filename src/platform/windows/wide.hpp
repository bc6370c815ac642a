#pragma once

// Path texts to the UTF-16 that the Windows API takes, and back. Windows
// names are sequences of UTF-16 units that need not pair up; a lone
// surrogate travels in the path text as its three-byte form (the
// generalised UTF-8 known as WTF-8), so every name read from a folder
// converts back to the units it came from.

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

}  // namespace quorvane
